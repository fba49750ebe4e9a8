// Rebuilding the output jobs from the state: the one way the jobs change.
#pragma once

#include "app/state/video_editor_app.hpp"

namespace app::ops {

// Called after every change that alters what would be exported. The jobs
// themselves arrive with the output commands; until then nothing is built.
void regenerate_command(VideoEditorApp& app);

}  // namespace app::ops
