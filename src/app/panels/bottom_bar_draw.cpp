#include "app/panels/sections.hpp"

namespace app::panels {

void bottom_bar(VideoEditorApp&, toolkit::Frame&) {}

}  // namespace app::panels
