#include "app/panels/sections.hpp"

namespace app::windows {

void ffmpeg_paths_window(VideoEditorApp&, toolkit::Frame&) {}

}  // namespace app::windows
