// Interface units and screen pixels. The application lays out and draws in
// points; the window turns them into pixels at its monitor's scale (1 at
// 96 dpi, 1.5 at 150 %). Pure arithmetic.
#pragma once

namespace toolkit {

constexpr float min_ui_scale = 1.0f;
constexpr float max_ui_scale = 4.0f;

// A scale the system or a setting gave: 1 when it is not a finite positive
// number, otherwise kept within [min_ui_scale, max_ui_scale].
float usable_ui_scale(float scale);

// Points to whole pixels, rounded (halves away from zero) and saturated to
// the int range.
int points_to_pixels(float points, float scale);
float pixels_to_points(float pixels, float scale);
// The size a font is rasterised at for text of `points` at `scale`, so that
// one texel lands on one pixel.
float font_pixels(float points, float scale);

struct ScreenRect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    friend bool operator==(const ScreenRect&, const ScreenRect&) = default;
};

// The frame the system draws around a window's inner area.
struct FrameWidths {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
};

// Where the window goes on first start, in pixels: the wanted inner size
// where it fits the display's usable area less the frame, else as large as
// fits, but never below the minimum; centred in the area, with its top-left
// corner inside it.
ScreenRect first_placement(int wanted_width, int wanted_height, int min_width, int min_height,
                           const ScreenRect& usable, const FrameWidths& frame);

}  // namespace toolkit
