#include "app/panels/sections.hpp"

namespace app::windows {

void frame_sizes_window(VideoEditorApp&, toolkit::Frame&) {}

}  // namespace app::windows
