#include "app/panels/sections.hpp"

namespace app::panels {

void timeline_section(VideoEditorApp&, toolkit::Frame&) {}

}  // namespace app::panels
