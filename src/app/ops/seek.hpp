// The playhead move of the shortcuts, opening a file and restoring a batch.
#pragma once

#include "app/state/video_editor_app.hpp"

namespace app::ops {

// Parks the player at t (kept within the file), awaits the still there and
// sends the scrub decoder after it. Nothing without an open file.
void seek(VideoEditorApp& app, double t);

}  // namespace app::ops
