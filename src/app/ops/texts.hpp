// Operations on the list of text boxes: removing one, and dropping the ones
// left blank once nothing holds them.
#pragma once

#include <cstddef>

#include "app/state/video_editor_app.hpp"

namespace app::ops {

// Removes box i (nothing when i is outside the list); clears the selection,
// the drag and the menu target. Rebuilds the commands only when the box had
// text: a blank box exports nothing.
void delete_text(VideoEditorApp& app, std::size_t i);

// Removes every blank box that is neither selected nor dragged, keeping the
// order of the others and moving the indices that point into the list.
// Does not rebuild the commands.
void drop_blank_text(VideoEditorApp& app);

}  // namespace app::ops
