#include "app/panels/sections.hpp"

namespace app::panels {

void preview_section(VideoEditorApp&, toolkit::Frame&) {}

}  // namespace app::panels
