#include "app/panels/sections.hpp"

namespace app::panels {

void toolbar(VideoEditorApp&, toolkit::Frame&) {}

}  // namespace app::panels
