#include "app/panels/sections.hpp"

namespace app::panels {

void preview_menu(VideoEditorApp&, toolkit::Frame&) {}

}  // namespace app::panels
