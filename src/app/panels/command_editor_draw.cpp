#include "app/panels/sections.hpp"

namespace app::panels {

void command_editor_section(VideoEditorApp&, toolkit::Frame&) {}

}  // namespace app::panels
