/*
 * Controls playback and the picture shown while paused, using the player's frame grid to find
 * where the current frame ends. Play and OUT both work from that frame end instead of the raw
 * playhead. A still awaited after a seek stays pending until the scrub decoder delivers it or
 * fails, or until playback makes it pointless.
 */
#include "app/ops/playback.hpp"

#include <cmath>
#include <limits>

#include "base/time_code.hpp"
#include "engine/media/media.hpp"
#include "engine/preview/frame_numbers.hpp"

namespace app::ops {

namespace {

// The start of the frame after the one at t; 0 past the last index.
double next_frame_start(const player::VideoPlayer& player, double t) {
    // Times before the first frame count as frame 0. At 25 fps from start 0, a time inside frame
    // 25 gives 1.04, the start of frame 26.
    const std::int64_t n = std::max<std::int64_t>(frame_index_at(t, player.start, player.fps), 0);
    // Adding one to the largest index would overflow, which is undefined for signed integers.
    if (n == std::numeric_limits<std::int64_t>::max()) return 0;
    return frame_time(n + 1, player.start, player.fps);
}

}  // namespace

void toggle_play(VideoEditorApp& app) {
    player::VideoPlayer& player = app.preview.player;
    if (player.state == player::PlayState::Playing) {
        player.pause();
        return;
    }
    if (!app.session.media) return;
    // With a duration of 10, a frame ending at 9.92 is past 9.9, so playback begins again at IN.
    if (next_frame_start(player, player.position) >= player.duration - 0.1) player.park(app.session.in_secs);
    player.play(app.session.media->path, app.ctx, app.session.out_secs);
}

Change set_out_here(VideoEditorApp& app) {
    const double end = next_frame_start(app.preview.player, app.preview.player.position);
    // The duration is the last limit applied, so it wins over the 1 ms minimum; without a file it
    // is 0, and OUT becomes 0.
    const double duration = app.session.media ? std::fmax(app.session.media->duration, 0.0) : 0.0;
    // fmax/fmin: a NaN IN + 0.001 leaves `end`.
    app.session.out_secs = std::fmin(std::fmax(end, app.session.in_secs + 0.001), duration);
    app.session.out_text = time_code::format_duration(app.session.out_secs);
    return changed::outputs | changed::preview;
}

void settle_pending_still(VideoEditorApp& app) {
    Preview& preview = app.preview;
    if (!preview.pending_still) return;
    if (preview.player.state == player::PlayState::Playing || !preview.scrub.has_media()) {
        preview.pending_still.reset();
        return;
    }
    const double t = *preview.pending_still;
    if (auto frame = preview.scrub.exact_at(t)) {
        preview.player.show_still(frame->full, t);
        preview.pending_still.reset();
    } else if (preview.scrub.exact_failed_at(t)) {
        // The decoder may have no frame at all for this time; the request is dropped even then, so
        // it does not wait forever.
        if (auto near = preview.scrub.frame_for(t)) preview.player.show_still(near->full, t);
        preview.pending_still.reset();
    }
}

void sync_player_ffmpeg_path(VideoEditorApp& app) {
    std::optional<std::string> path;
    if (!app.prefs.ffmpeg_path.empty()) path = app.prefs.ffmpeg_path;
    app.preview.player.ffmpeg_path = path;
    app.preview.thumbs.set_ffmpeg_path(path);
    if (app.preview.scrub.configured_ffmpeg() != path) app.preview.scrub.set_ffmpeg_path(path);
}

}  // namespace app::ops
