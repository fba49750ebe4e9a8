// Moving the preview's playhead: the shortcuts, a timeline click or release,
// Stop, opening a file and restoring a batch all seek through here.
#pragma once

#include "app/state/video_editor_app.hpp"

namespace app::ops {

// Parks the player at t (kept within the file; NaN is 0), awaits the exact
// still there and sends the scrub decoder after it, anchored at the frame
// the player shows, if any. Nothing without an open file.
void seek(VideoEditorApp& app, double t);

}  // namespace app::ops
