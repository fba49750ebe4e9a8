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
    preview.scrub.chase(at, preview.player.shown_time, app.ctx);
    settle_pending_still(app);
}

}  // namespace app::ops
