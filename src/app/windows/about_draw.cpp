#include "app/panels/sections.hpp"

namespace app::windows {

void about_window(VideoEditorApp&, toolkit::Frame&) {}

}  // namespace app::windows
