// Shrinking pictures the graphics driver cannot take.
#include "toolkit/texture_fit.hpp"

#include <gtest/gtest.h>

namespace {

using toolkit::Size;

TEST(TextureFit, SizesKeepTheirAspectWithinTheLimit) {
    struct Case {
        Size size;
        std::uint32_t max;
        Size want;
    };
    const Case cases[] = {
        {{100, 50}, 100, {100, 50}},     // fits exactly
        {{0, 0}, 100, {0, 0}},           // empty stays empty
        {{200, 50}, 100, {100, 25}},     // too wide
        {{50, 300}, 100, {16, 100}},     // too high, rounded down
        {{16385, 4}, 16384, {16384, 3}}, // one past the limit
        {{100000, 1}, 16384, {16384, 1}},// a side never reaches 0
        {{5, 5}, 0, {0, 0}},             // no texture at all
    };
    for (const auto& c : cases)
        EXPECT_EQ(toolkit::fit_size(c.size, c.max), c.want)
            << c.size.width << "x" << c.size.height << " within " << c.max;
}

TEST(TextureFit, ShrinkingAveragesByAlpha) {
    // Four pixels in a row become two: an opaque red with a transparent
    // green beside it stays red (the hidden colour must not bleed in), two
    // half-transparent blues stay blue at half alpha.
    ports::Image image{4, 1, {255, 0, 0, 255, /**/ 0, 255, 0, 0, /**/ 0, 0, 255, 128, /**/ 0, 0, 255, 128}};
    auto out = toolkit::shrink(image, {2, 1});
    EXPECT_EQ(out.width, 2u);
    EXPECT_EQ(out.height, 1u);
    EXPECT_EQ(out.rgba, (std::vector<std::uint8_t>{255, 0, 0, 128, /**/ 0, 0, 255, 128}));

    // 3 -> 2 columns: every source pixel lands in one target pixel.
    ports::Image grey{3, 1, {0, 0, 0, 255, /**/ 90, 90, 90, 255, /**/ 210, 210, 210, 255}};
    auto two = toolkit::shrink(grey, {2, 1});
    EXPECT_EQ(two.rgba, (std::vector<std::uint8_t>{0, 0, 0, 255, /**/ 150, 150, 150, 255}));
}

}  // namespace
