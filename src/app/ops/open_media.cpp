/*
 * Opens a file in a fixed order: reopen mode is ended, the ffmpeg path handed on, the file probed,
 * and its facts adopted. Success and failure both settle the outputs, so the jobs are rebuilt
 * either way.
 */
#include "app/ops/open_media.hpp"

#include <cmath>

#include "app/ops/edit.hpp"
#include "app/ops/adopt_media.hpp"
#include "app/ops/playback.hpp"
#include "app/ops/regenerate.hpp"
#include "app/ops/reopen.hpp"
#include "app/ops/seek.hpp"
#include "base/time_code.hpp"
#include "engine/media/media.hpp"
#include "engine/preview/player.hpp"
#include "platform/path.hpp"

namespace app::ops {

namespace {

std::optional<std::string> configured(const std::string& path) {
    if (path.empty()) return std::nullopt;
    return path;
}

}  // namespace

void load_media(VideoEditorApp& app, const std::filesystem::path& path) {
    // The user's own settings come back first, so a reopened batch's never get saved.
    close_reopened(app);
    sync_player_ffmpeg_path(app);
    auto probed = MediaInfo::probe(path, configured(app.prefs.ffprobe_path));
    Preview& preview = app.preview;
    if (!probed) {
        app.session.load_error = std::move(probed).error();
        app.session.media.reset();
        // The session's file is already gone here, so its index goes too and ensure_frame_index
        // finds nothing to scan.
        app.session.frame_index.reset();
        preview.player.clear();
        preview.thumbs.clear();
        preview.scrub.clear();
        preview.pending_still.reset();
        // Ends a marker or playhead drag that belonged to the old file, so no further scrub
        // requests follow it.
        preview.scrub_target = ScrubTarget::Hover;
        app.outputs.bars.reset();  // its file is no longer open
        settle(app, changed::outputs);
        return;
    }
    adopt_media(app, path, std::move(probed).value());
    settle(app, changed::outputs);
    // Comes last, when the session and the previews already hold the new file.
    seek(app, 0);
}

}  // namespace app::ops
