/*
 * Converts between points and pixels and works out a window's first position. Results bound for
 * `int` are computed in a wider type and limited before the cast.
 */
#include "toolkit/screen_units.hpp"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>

namespace toolkit {

float usable_ui_scale(float scale) {
    if (!std::isfinite(scale) || scale <= 0) return 1.0f;
    return std::fmin(std::fmax(scale, min_ui_scale), max_ui_scale);
}

int points_to_pixels(float points, float scale) {
    const double pixels = std::round(double(points) * double(scale));
    // NaN would fail both comparisons below and reach the cast, which is undefined for it as for
    // values out of range.
    if (std::isnan(pixels)) return 0;
    if (pixels >= double(INT_MAX)) return INT_MAX;
    if (pixels <= double(INT_MIN)) return INT_MIN;
    return int(pixels);
}

float pixels_to_points(float pixels, float scale) { return scale > 0 ? pixels / scale : pixels; }

float font_pixels(float points, float scale) { return points * scale; }

namespace {

// `size` within [lowest, room], the minimum winning over the room.
int fit(int size, int lowest, int room) { return std::max(lowest, std::min(size, room)); }

}  // namespace

ScreenRect first_placement(int wanted_width, int wanted_height, int min_width, int min_height,
                           const ScreenRect& usable, const FrameWidths& frame) {
    // 64-bit sums: no overflow from odd display figures.
    const auto room = [](std::int64_t whole, std::int64_t a, std::int64_t b) {
        return int(std::clamp<std::int64_t>(whole - a - b, 0, INT_MAX));
    };
    const int room_w = room(usable.width, frame.left, frame.right);
    const int room_h = room(usable.height, frame.top, frame.bottom);
    ScreenRect placed;
    placed.width = fit(wanted_width, min_width, room_w);
    placed.height = fit(wanted_height, min_height, room_h);
    // With a usable width of 1920 and frame sides of 8, the room is 1904; a 1280 wide window gets
    // x = 8 + 312 = 320. When the minimum exceeds the room, the difference is negative and the
    // window starts at the corner.
    placed.x = usable.x + frame.left + std::max(0, (room_w - placed.width) / 2);
    placed.y = usable.y + frame.top + std::max(0, (room_h - placed.height) / 2);
    return placed;
}

}  // namespace toolkit
