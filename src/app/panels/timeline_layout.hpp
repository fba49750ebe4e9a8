// The timeline's geometry: time and x through the view, the ruler's and the
// frames' ticks, which thumbnail tiles a strip needs, which marker a press
// takes, edge scrolling and where the frame pop-up goes. No drawing.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/state/preview.hpp"
#include "app/state/timeline_view.hpp"

namespace app::panels::timeline_layout {

inline constexpr float ruler_h = 34;
inline constexpr float plain_bar_h = 16;
inline constexpr float marker_reach = 18;   // points within which a press takes a marker
inline constexpr float edge_zone = 24;      // points at either end that scroll while dragging
inline constexpr float label_margin = 100;  // no tick label this close to either end
inline constexpr float tick_min_px = 95;
inline constexpr float popup_w = 260;

// The strip's height: the user's, within the room the window leaves (a
// NaN room counts as none), never under 46; 16 without the filmstrip.
float strip_height(bool filmstrip, float bar_h, float bar_room);

// The timeline's rectangle and its conversions.
struct Geometry {
    float left = 0, top = 0, width = 1;
    float strip = plain_bar_h;
    TimelineView view;

    float right() const { return left + width; }
    float bar_top() const { return top + ruler_h; }
    float bar_bottom() const { return bar_top() + strip; }
    float bottom() const { return bar_top() + strip + 12; }
    float overview_top() const { return bar_bottom() + 4; }
    float overview_bottom() const { return bottom() - 2; }
    float x_of(double t) const;
    double t_of(float x) const;
};

struct Tick {
    double t = 0;
    float x = 0;
    bool labelled = false;
};
// The ruler's ticks across the view, labels only away from both ends.
std::vector<Tick> ruler_ticks(const Geometry& g);
// The x of every frame start in view, only at 8 points or more per frame.
std::vector<float> frame_ticks(const Geometry& g, double fps);

// The tile level whose tiles are about one thumbnail wide on screen.
std::uint8_t thumb_level(float aspect, float strip, double span, float width, double cache_duration,
                         std::uint8_t max_level);
// The inclusive range of tiles of a level that the view touches.
struct TileRange {
    std::uint32_t first = 0;
    std::uint32_t last = 0;
    double length = 0;  // seconds one tile covers
};
TileRange tile_range(std::uint8_t level, double cache_duration, const TimelineView& view);

// The marker a press at x takes: IN on a tie with OUT, a marker on a tie
// with the playhead, nothing from 18 points on.
struct Grab {
    ScrubTarget target = ScrubTarget::Hover;
    float offset = 0;  // marker x minus the press x
};
Grab pick_marker(float press_x, float x_in, float x_out, float x_play);

// How far the view's start moves this frame while a marker is dragged at x:
// up to four view widths a second inside the edge zones, nothing elsewhere.
double edge_scroll(float x, const Geometry& g, double dt);

// IN and OUT after a drag to T: 1 ms apart at least, within [0, D].
double dragged_in(double t, double out_secs);
double dragged_out(double t, double in_secs, double duration);

// The pop-up's top-left corner for a shown time at x.
struct Popup {
    float x = 0, y = 0;
    float picture_h = 0;
};
Popup popup_at(float x, const Geometry& g, float aspect);

// "2.5×" below 10, "12×" from there.
std::string zoom_text(double ratio);
// The aspect the thumbnail cache holds, 16/9 when unknown.
float cache_aspect(std::uint32_t width, std::uint32_t height);

}  // namespace app::panels::timeline_layout
