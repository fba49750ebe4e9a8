// The bottom panel: the About link at the right end.
#pragma once

#include <variant>

#include "app/state/change.hpp"
#include "app/state/video_editor_app.hpp"

namespace app::panels::bottom_bar {

struct ShowAbout {};
using Intent = std::variant<ShowAbout>;

Change apply(VideoEditorApp& app, const Intent& intent);

}  // namespace app::panels::bottom_bar
