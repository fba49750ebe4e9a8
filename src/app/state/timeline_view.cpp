/*
 * Keeps a time window inside a media duration and picks the spacing of ruler ticks. The moves may
 * set a start that is out of range and rely on `clamp`, called last, to pull it back. `tick_step`
 * stands apart and touches no window.
 */
#include "app/state/timeline_view.hpp"

#include <array>
#include <cmath>

namespace app {

namespace {

constexpr double min_view_span = 1e-6;

}  // namespace

// std::fmin/fmax: a NaN operand yields the other one, so a NaN never sticks.
void TimelineView::clamp(double duration) {
    // The span is settled first because the latest start depends on it: for duration 10, span 4
    // and start 8 end as start 6.
    span = std::fmax(std::fmin(span, duration), min_view_span);
    start = std::fmin(std::fmax(start, 0.0), std::fmax(duration - span, 0.0));
}

void TimelineView::pan(double delta, double duration) {
    start += delta;
    clamp(duration);
}

void TimelineView::zoom_about(double anchor, double factor, double duration, double min_span) {
    if (!std::isfinite(factor) || factor <= 0) return;
    // Media shorter than `min_span` lowers the floor to its own duration, so the two limits never
    // cross.
    const double lo = std::fmin(min_span, duration);
    double new_span = span / factor;
    if (new_span < lo) new_span = lo;
    if (new_span > duration) new_span = duration;
    const double frac = std::fmin(std::fmax((anchor - start) / span, 0.0), 1.0);
    // With start 0, span 10, anchor 5 and factor 2, the fraction is 0.5, the new span 5 and the
    // start 2.5.
    start = anchor - frac * new_span;
    span = new_span;
    clamp(duration);
}

void TimelineView::reveal(double t, double duration) {
    if (t < start)
        start = t - 0.9 * span;
    else if (t > start + span)
        start = t - 0.1 * span;
    else
        return;
    clamp(duration);
}

void TimelineView::centre_on(double t, double duration) {
    start = t - 0.5 * span;
    clamp(duration);
}

namespace timeline {

double tick_step(double span, float width, float min_px) {
    static constexpr std::array<double, 26> ladder{
        0.001, 0.002, 0.005, 0.01, 0.02, 0.05, 0.1, 0.2, 0.5, 1,     2,     5,     10,
        15,    30,    60,    120,  300,  600,  900, 1800, 3600, 7200, 10800, 21600, 43200};
    // 60 s over 600 points with 80 points between ticks gives 8, so the ladder answers 10.
    const double raw = static_cast<double>(min_px) * span / std::fmax(static_cast<double>(width), 1.0);
    // A NaN step would never advance the ruler's loop.
    if (std::isnan(raw)) return 1;
    for (double step : ladder)
        if (step >= raw) return step;
    constexpr double day = 86400;
    return std::ceil(raw / day) * day;
}

}  // namespace timeline

}  // namespace app
