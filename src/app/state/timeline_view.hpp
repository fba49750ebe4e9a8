// The visible window of the timeline, in seconds of the source, and the
// spacing of the ruler's ticks. Pure arithmetic on values the caller owns.
//
// After every operation the span lies in [1e-6, max(D, 1e-6)] and the start
// in [0, max(D - span, 0)] for the media duration D.
#pragma once

namespace app {

struct TimelineView {
    double start = 0;
    double span = 1;

    // Restores the bounds above.
    void clamp(double duration);
    // Moves the window by delta seconds (positive: later), then clamps.
    void pan(double delta, double duration);
    // Divides the span by factor (above 1 zooms in), keeping the anchor time
    // at its place on screen. A factor that is not finite and above 0 does nothing.
    void zoom_about(double anchor, double factor, double duration, double min_span);
    // Scrolls a time outside the window into view: near the right edge when
    // it lies before the window, near the left edge when after. A time inside
    // (edges included) changes nothing.
    void reveal(double t, double duration);
    // Centres the window on t, then clamps.
    void centre_on(double t, double duration);

    bool operator==(const TimelineView&) const = default;
};

namespace timeline {

// The smallest step of a fixed ladder (1-2-5 from 1 ms to 10 s, then 15 s,
// 30 s, 1, 2, 5, 10, 15, 30 min, 1, 2, 3, 6, 12 h, then whole days) that keeps
// neighbouring ticks at least min_px points apart over `width` points.
double tick_step(double span, float width, float min_px);

}  // namespace timeline

}  // namespace app
