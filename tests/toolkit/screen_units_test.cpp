// Points and pixels at a monitor's scale, and the window's first place.
#include "toolkit/screen_units.hpp"

#include <climits>
#include <cmath>
#include <limits>

#include <gtest/gtest.h>

namespace {

using toolkit::FrameWidths;
using toolkit::ScreenRect;

// Finite scales are held between 1 and 4, so 9 becomes 4. Infinity does not go to the upper end:
// like NaN it counts as no reading and gives 1.
TEST(ScreenUnits, ScalesOutsideTheRangeAreHeldToIt) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const struct {
        float given, want;
    } cases[] = {
        {1.0f, 1.0f}, {1.5f, 1.5f}, {2.0f, 2.0f}, {1.25f, 1.25f},
        {0.0f, 1.0f},   // nothing read
        {-2.0f, 1.0f},  // nonsense
        {nan, 1.0f}, {inf, 1.0f}, {-inf, 1.0f},
        {0.5f, 1.0f},   // never smaller than the design
        {9.0f, 4.0f},
    };
    for (const auto& c : cases) EXPECT_EQ(toolkit::usable_ui_scale(c.given), c.want) << c.given;
}

// Halves round away from zero on both sides: 13 * 1.5 = 19.5 gives 20, and -4.5 gives -5. Products
// beyond int stop at its limits and NaN gives 0, since converting such floats directly is
// undefined.
TEST(ScreenUnits, PointsBecomeWholePixelsAndBack) {
    const struct {
        float points, scale;
        int pixels;
    } cases[] = {
        {1440, 1.0f, 1440}, {1440, 1.5f, 2160}, {1200, 2.0f, 2400},
        {13, 1.5f, 20},     // 19.5 rounds away from zero
        {900, 1.25f, 1125}, {-3, 1.5f, -5},
        {3e9f, 1.0f, INT_MAX}, {-3e9f, 1.0f, INT_MIN},
        {std::numeric_limits<float>::quiet_NaN(), 2.0f, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(toolkit::points_to_pixels(c.points, c.scale), c.pixels) << c.points << " at " << c.scale;
    // A pointer at pixel 300 of a window at 1.5 is at point 200: where the
    // point 200 is drawn.
    EXPECT_FLOAT_EQ(toolkit::pixels_to_points(300.0f, 1.5f), 200.0f);
    // Whole pixels survive the way through points: 2160 / 1.5 = 1440, and back.
    EXPECT_EQ(toolkit::points_to_pixels(toolkit::pixels_to_points(2160.0f, 1.5f), 1.5f), 2160);
    EXPECT_FLOAT_EQ(toolkit::font_pixels(13.0f, 2.0f), 26.0f);
    EXPECT_FLOAT_EQ(toolkit::font_pixels(13.0f, 1.0f), 13.0f);
}

// Rectangles are x, y, width, height. The asked size shrinks to the usable area but not below the
// minimum.
TEST(ScreenUnits, TheFirstPlaceIsOnTheScreenAtTheLargestSizeThatFits) {
    const struct {
        const char* name;
        ScreenRect usable;
        FrameWidths frame;
        ScreenRect want;
    } cases[] = {
        {"room to spare: centred at the asked size", {0, 0, 1600, 1300}, {}, {80, 50, 1440, 1200}},
        {"1080p less a task bar: as high as fits", {0, 0, 1920, 1040}, {}, {240, 0, 1440, 1040}},
        {"the title bar counts", {0, 0, 1920, 1080}, {1, 31, 1, 1}, {240, 31, 1440, 1048}},
        {"smaller than the minimum: the minimum, top-left on screen", {0, 0, 800, 600}, {}, {0, 0, 900, 1000}},
        {"a second display to the left and above", {-1920, -200, 1920, 1080}, {}, {-1680, -200, 1440, 1080}},
        {"between the asked size and the minimum", {100, 0, 1200, 1100}, {}, {100, 0, 1200, 1100}},
        {"no area at all", {0, 0, 0, 0}, {}, {0, 0, 900, 1000}},
    };
    // Asked for 1440 x 1200, at least 900 x 1000. With the title bar, the height is 1080 - 31 - 1
    // = 1048, and x is (1920 - 1442) / 2 + 1 = 240, the frame's left edge being one pixel.
    for (const auto& c : cases)
        EXPECT_EQ(toolkit::first_placement(1440, 1200, 900, 1000, c.usable, c.frame), c.want) << c.name;
}

}  // namespace
