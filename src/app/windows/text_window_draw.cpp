#include "app/panels/sections.hpp"

namespace app::windows {

void text_window(VideoEditorApp&, toolkit::Frame&) {}

}  // namespace app::windows
