#include "app/panels/sections.hpp"

namespace app::panels {

void left_panel(VideoEditorApp&, toolkit::Frame&) {}

}  // namespace app::panels
