#include "app/panels/sections.hpp"

namespace app::panels {

void queue_section(VideoEditorApp&, toolkit::Frame&) {}

}  // namespace app::panels
