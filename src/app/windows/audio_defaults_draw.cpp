#include "app/panels/sections.hpp"

namespace app::windows {

void audio_defaults_window(VideoEditorApp&, toolkit::Frame&) {}

}  // namespace app::windows
