/*
 * The timeline's arithmetic, kept free of drawing and of stored state: each result follows from
 * the arguments alone. Geometry converts between times and pixels, and the ticks are placed
 * through it, while the other functions choose thumbnails, pick and limit dragged markers, and
 * place the pop-up. Several comparisons are written negated so that NaN takes the harmless branch.
 */
#include "app/panels/timeline_layout.hpp"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "engine/preview/thumbs.hpp"

namespace app::panels::timeline_layout {

// A NaN bar_room means no limit is known. The minimum is applied last and wins over the room: a
// bar of 120 with room for 30 becomes 46.
float strip_height(bool filmstrip, float bar_h, float bar_room) {
    if (!filmstrip) return plain_bar_h;
    const float limited = std::isnan(bar_room) ? bar_h : std::min(bar_h, bar_room);
    return std::max(limited, 46.0f);
}

// Not clamped, so times outside the window give pixels outside the bar. With a window of 10 to 30
// s over 1000 pixels, 15 s lies 250 from the left.
float Geometry::x_of(double t) const {
    return left + static_cast<float>((t - view.start) / view.span * static_cast<double>(width));
}

double Geometry::t_of(float x) const {
    return view.start + static_cast<double>(x - left) / std::max(static_cast<double>(width), 1.0) * view.span;
}

std::vector<Tick> ruler_ticks(const Geometry& g) {
    std::vector<Tick> out;
    const double step = ::app::timeline::tick_step(g.view.span, g.width, tick_min_px);
    // Ticks are whole multiples of the step: from 12.3 to 22.3 s with a step of 5, k runs from 3
    // to 4, giving 15 and 20 s. Multiplying avoids the drift of repeated adding.
    const double first = std::ceil(g.view.start / step);
    const double last = std::floor((g.view.start + g.view.span) / step);
    // A ruler of a few hundred ticks at most; a broken view draws none.
    if (!(last - first < 10000)) return out;
    for (double k = first; k <= last; k += 1) {
        Tick tick;
        tick.t = k * step;
        tick.x = g.x_of(tick.t);
        tick.labelled = tick.x - g.left >= label_margin && g.right() - tick.x >= label_margin;
        out.push_back(tick);
    }
    return out;
}

std::vector<float> frame_ticks(const Geometry& g, double fps) {
    std::vector<float> out;
    // Frames need 8 pixels each: at 25 fps over 1000 pixels, a 4 s window gives 10 and draws them,
    // an 8 s window gives 5 and doesn't.
    if (static_cast<double>(g.width) / (fps * g.view.span) < 8) return out;
    const double first = std::ceil(fps * g.view.start);
    const double last = std::floor(fps * (g.view.start + g.view.span));
    if (!(last - first < 10000)) return out;
    for (double f = first; f <= last; f += 1) out.push_back(g.x_of(f / fps));
    return out;
}

std::uint8_t thumb_level(float aspect, float strip, double span, float width, double cache_duration,
                         std::uint8_t max_level) {
    const double tile_w = std::max(static_cast<double>(aspect) * strip, 8.0);
    // The seconds one picture's width covers. For 80 of 1000 pixels and a 100 s span that is 8 s;
    // a 600 s cache then needs log2(75), rounded up to level 7, unless max_level is lower.
    const double s = tile_w * span / std::max(static_cast<double>(width), 1.0);
    if (!(s > 0) || !(cache_duration > 0)) return 0;
    const double level = std::ceil(std::log2(cache_duration / s));
    if (!(level > 0)) return 0;
    return static_cast<std::uint8_t>(std::min(level, static_cast<double>(max_level)));
}

TileRange tile_range(std::uint8_t level, double cache_duration, const TimelineView& view) {
    TileRange r;
    const std::uint64_t n = thumbs::level_tiles(level);
    r.length = cache_duration / static_cast<double>(n);
    if (!(r.length > 0)) return r;
    const double top = static_cast<double>(std::min<std::uint64_t>(n - 1, UINT32_MAX));
    const double first = std::clamp(std::floor(view.start / r.length), 0.0, top);
    // Both ends are inclusive, hence the minus 1: with tiles of 10 s, a window from 20 to 40 s
    // takes tiles 2 and 3, not 4.
    const double last = std::clamp(std::ceil((view.start + view.span) / r.length) - 1, first, top);
    r.first = static_cast<std::uint32_t>(first);
    r.last = static_cast<std::uint32_t>(last);
    return r;
}

Grab pick_marker(float press_x, float x_in, float x_out, float x_play) {
    const float d_in = std::fabs(x_in - press_x);
    const float d_out = std::fabs(x_out - press_x);
    const float d_play = std::fabs(x_play - press_x);
    float m = std::min(d_in, d_out);
    // On a tie IN beats OUT, and the playhead must be strictly nearer than both.
    ScrubTarget target = d_in > d_out ? ScrubTarget::Out : ScrubTarget::In;
    float x = d_in > d_out ? x_out : x_in;
    if (m > d_play) {
        m = d_play;
        target = ScrubTarget::Playhead;
        x = x_play;
    }
    if (!(m < marker_reach)) return {};
    // The offset lets a drag keep the marker's distance from the pointer instead of jumping to it.
    return {target, x - press_x};
}

double edge_scroll(float x, const Geometry& g, double dt) {
    float d = 0;
    if (x < g.left + edge_zone)
        d = x - (g.left + edge_zone);
    else if (x > g.right() - edge_zone)
        d = x - (g.right() - edge_zone);
    if (d == 0) return 0;
    // At the very edge this is one window per second, and at most four further out. Capping dt
    // keeps a slow frame from causing a leap.
    return std::clamp(static_cast<double>(d) / edge_zone, -4.0, 4.0) * g.view.span * std::min(dt, 0.1);
}

// Stays 1 ms before OUT, but zero is applied last and wins. fmin and fmax pass over a NaN time.
double dragged_in(double t, double out_secs) { return std::fmax(std::fmin(t, out_secs - 0.001), 0.0); }

// The mirror case, with the duration winning over the 1 ms gap.
double dragged_out(double t, double in_secs, double duration) {
    return std::fmin(std::fmax(t, in_secs + 0.001), std::fmax(duration, 0.0));
}

Popup popup_at(float x, const Geometry& g, float aspect) {
    Popup p;
    // The lower bound on the aspect limits the picture to ten times its width in height.
    p.picture_h = std::round(popup_w / std::max(aspect, 0.1f));
    p.x = x - 136;
    p.y = g.top - p.picture_h - 42;
    return p;
}

std::string zoom_text(double ratio) {
    if (ratio < 10) return fmt::format("{:.1f}\u00d7", ratio);
    return fmt::format("{:.0f}\u00d7", ratio);
}

// An unknown size falls back to 16:9, which also avoids dividing by zero.
float cache_aspect(std::uint32_t width, std::uint32_t height) {
    if (width == 0 || height == 0) return 16.0f / 9.0f;
    return static_cast<float>(width) / static_cast<float>(height);
}

}  // namespace app::panels::timeline_layout
