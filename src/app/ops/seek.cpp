#include "app/ops/seek.hpp"

#include <cmath>

#include "app/ops/playback.hpp"

namespace app::ops {

void seek(VideoEditorApp& app, double t) {
    if (!app.session.media) return;
    // fmax/fmin: a NaN time becomes 0, a NaN duration leaves t.
    const double duration = std::fmax(app.session.media->duration, 0.0);
    const double at = std::fmin(std::fmax(std::isnan(t) ? 0.0 : t, 0.0), duration);
    Preview& preview = app.preview;
    preview.player.park(at);
    preview.pending_still = at;
    // The anchor is the frame on screen: a decode near it is worth doing exactly.
    std::optional<double> anchor;
    if (preview.player.shown_texture) anchor = preview.player.shown_time;
    preview.scrub.chase(at, anchor, app.ctx);  // chasing starts the decode
    settle_pending_still(app);
}

}  // namespace app::ops
