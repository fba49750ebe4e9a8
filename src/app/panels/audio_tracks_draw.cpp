#include "app/panels/sections.hpp"

namespace app::panels {

void audio_tracks(VideoEditorApp&, toolkit::Frame&) {}

}  // namespace app::panels
