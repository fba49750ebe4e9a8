// Playing, pausing, OUT at the playhead, the still awaited after a seek, and
// the configured ffmpeg handed to the preview engine.
#pragma once

#include "app/state/change.hpp"
#include "app/state/video_editor_app.hpp"

namespace app::ops {

// Pauses while playing; otherwise plays from the playhead to OUT, from IN
// when the playhead is within 0.1 s of the end of the file.
void toggle_play(VideoEditorApp& app);
// OUT at the end of the frame under the playhead, at least 1 ms after IN
// and at most the duration. The jobs need rebuilding; OUT is not saved.
Change set_out_here(VideoEditorApp& app);
// Shows the pending still once the scrub decoder has it exactly (or, when
// the exact decode failed, the frame it has for that time).
void settle_pending_still(VideoEditorApp& app);
// Gives the configured ffmpeg (none when empty) to the player, the
// thumbnails and, when it changed, the scrub decoder.
void sync_player_ffmpeg_path(VideoEditorApp& app);

}  // namespace app::ops
