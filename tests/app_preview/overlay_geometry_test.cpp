// Where overlays sit on the picture and what dragging them does: text boxes,
// their grips and hit order, the centre snap, crop wireframes, their order,
// hover, drags clamped to the frame, the wheel, the dimmed bands.
#include "app/panels/overlay_geometry.hpp"

#include <vector>

#include <gtest/gtest.h>

#include "engine/fonts/fonts.hpp"

namespace {

using namespace app::panels::overlay_geometry;

const Typeface& face() {
    static const Typeface* f = [] {
        auto t = fonts::load("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");
        return t ? t.value() : nullptr;
    }();
    EXPECT_NE(f, nullptr);
    return *f;
}

TextBox box(float x, float y, float w, const char* text = "Hi") {
    TextBox b;
    b.typeface = &face();
    b.text = text;
    b.x = x;
    b.y = y;
    b.w = w;
    b.size = 0.1f;
    return b;
}

const Rect picture{100, 50, 740, 410};  // 640 x 360
const float aspect = 16.0f / 9.0f;

TEST(TextHit, GripsOfTheSelectedBoxWinInOrderThenTheTopmostBody) {
    // Box 0 at (164, 86) .. (420, ~) on screen; box 1 overlaps its right part.
    const std::vector<TextBox> texts{box(0.1f, 0.1f, 0.4f), box(0.3f, 0.1f, 0.4f)};
    const Rect r0 = text_rect(texts[0], picture, aspect);
    const auto g0 = grips(r0);
    struct Case {
        std::optional<std::size_t> selected;
        Point p;
        std::optional<TextHit> want;
    };
    const std::vector<Case> cases{
        // Overlapping bodies: the later box is hit.
        {std::nullopt, {300, r0.y0 + 5}, TextHit{1, Grip::body()}},
        {std::nullopt, {170, r0.y0 + 5}, TextHit{0, Grip::body()}},
        // The selected box's right-side grip beats the body of box 1 on top of it.
        {0, {g0[5].at.x + 2, g0[5].at.y}, TextHit{0, Grip::right_side()}},
        // Exactly 8 points from the top-left grip still counts; 8.1 does not.
        {0, {g0[0].at.x - 8, g0[0].at.y}, TextHit{0, Grip::corner(false, false)}},
        {0, {g0[0].at.x - 8.1f, g0[0].at.y}, std::nullopt},
        // Grown by 3: the body's edge 3 points out is a hit, 3.5 is not.
        {std::nullopt, {r0.x0 - 3, (r0.y0 + r0.y1) / 2}, TextHit{0, Grip::body()}},
        {std::nullopt, {r0.x0 - 3.5f, (r0.y0 + r0.y1) / 2}, std::nullopt},
        // A selection out of range is ignored.
        {7, {170, r0.y0 + 5}, TextHit{0, Grip::body()}},
    };
    for (const auto& c : cases) EXPECT_EQ(text_hit(texts, c.selected, picture, aspect, c.p), c.want) << c.p.x;
}

TEST(TextHit, TwoGripsWithinReachTheNearerWinsAndTiesGoInOrder) {
    // A very small box: all six grips within a few points of each other.
    TextBox tiny = box(0.5f, 0.5f, 0.001f, "");
    tiny.size = 0.002f;
    const std::vector<TextBox> texts{tiny};
    const auto g = grips(text_rect(tiny, picture, aspect));
    // The midpoint of the top-left and top-right corners: a tie, top-left wins.
    const Point top_mid{(g[0].at.x + g[1].at.x) / 2, g[0].at.y - 1};
    EXPECT_EQ(text_hit(texts, 0, picture, aspect, top_mid), (TextHit{0, Grip::corner(false, false)}));
    // Slightly right of it: top-right.
    EXPECT_EQ(text_hit(texts, 0, picture, aspect, {top_mid.x + 0.2f, top_mid.y}), (TextHit{0, Grip::corner(true, false)}));
    // Below both bottom corners, leaning right: bottom-right.
    EXPECT_EQ(text_hit(texts, 0, picture, aspect, {g[3].at.x + 0.1f, g[3].at.y + 2}),
              (TextHit{0, Grip::corner(true, true)}));
}

TEST(TextDrag, MovesSnapToTheCentreWithinSixPointsAndResizesNeverSnap) {
    const TextBox start = box(0.1f, 0.2f, 0.3f);  // centre at 0.25 of the width
    struct Case {
        Grip grip;
        float dx_points;
        bool snapped;
    };
    // Moving by 0.25 of 640 = 160 points puts the centre exactly in the middle.
    const std::vector<Case> cases{
        {Grip::body(), 160 + 5.9f, true},
        {Grip::body(), 160 - 5.9f, true},
        {Grip::body(), 160 + 6.1f, false},
        {Grip::right_side(), 2 * 160, false},
    };
    for (const auto& c : cases) {
        app::TextDrag drag{start, 0, {300, 200}, c.grip, false};
        const DraggedText d = drag_text(drag, picture, aspect, {300 + c.dx_points, 230});
        EXPECT_EQ(d.snapped, c.snapped) << c.dx_points;
        if (c.snapped) EXPECT_FLOAT_EQ(d.box.x + d.box.w / 2, 0.5f);
        if (c.grip == Grip::body()) EXPECT_NEAR(d.box.y, 0.2f + 30.0f / 360, 1e-5);
    }
    // A body dragged far off the picture stays inside it.
    app::TextDrag drag{start, 0, {300, 200}, Grip::body(), false};
    const DraggedText far = drag_text(drag, picture, aspect, {-2000, 200});
    EXPECT_GE(far.box.x, 0.0f);
}

framing::FrameVariant variant(std::string name, std::optional<std::pair<std::uint32_t, std::uint32_t>> aspect,
                              float zoom = 1, bool enabled = true) {
    framing::FrameVariant v;
    v.name = std::move(name);
    if (aspect) v.aspect = framing::AspectRatio{aspect->first, aspect->second};
    v.enabled = enabled;
    v.crop.zoom = zoom;
    return v;
}

TEST(Wireframes, TickedFramableSizesLargestFirstAndOnlyMovableOnesHover) {
    const framing::PictureBounds bounds{std::nullopt, 1920, 1080};
    const std::vector<framing::FrameVariant> variants{
        variant("Source", std::nullopt),                     // the whole frame: not framable
        variant("Square", std::pair{1u, 1u}),                // 1080 x 1080
        variant("Vertical", std::pair{9u, 16u}),             // 608 x 1080
        variant("Off", std::pair{4u, 3u}, 1, false),         // not ticked
        variant("Zoomed", std::nullopt, 0.5f),               // 960 x 540
    };
    const auto wires = wireframes(variants, bounds, picture);
    ASSERT_EQ(wires.size(), 3u);
    EXPECT_EQ(wires[0].variant, 1u);
    EXPECT_EQ(wires[1].variant, 2u);
    EXPECT_EQ(wires[2].variant, 4u);
    // The square sits centred: 360 x 360 points on a 640 x 360 picture.
    EXPECT_NEAR(wires[0].rect.x0, 100 + 140, 0.5);
    EXPECT_NEAR(wires[0].rect.w(), 360, 0.5);
    EXPECT_TRUE(wires[2].hoverable);
    // The smallest under the pointer is hovered: the middle lies in all three.
    EXPECT_EQ(wire_at(wires, {420, 230}), std::optional<std::size_t>(2));
    EXPECT_EQ(wire_at(wires, {250, 60}), std::optional<std::size_t>(0));
    EXPECT_EQ(wire_at(wires, {105, 60}), std::nullopt);
}

TEST(Wireframes, ASizeCroppedOnlyByTheBarsIsDrawnButNotHoverable) {
    framing::PictureBounds bounds{framing::PixelRect{1920, 800, 0, 140}, 1920, 1080};
    auto v = variant("Source", std::nullopt);
    v.trim_bars = true;
    const auto wires = wireframes({v}, bounds, picture);
    ASSERT_EQ(wires.size(), 1u);
    EXPECT_FALSE(wires[0].hoverable);
    EXPECT_EQ(wire_at(wires, {420, 230}), std::nullopt);
}

TEST(Wireframes, DragsMoveTheCentreAndStayInsideTheFrame) {
    const framing::PictureBounds bounds{std::nullopt, 1920, 1080};
    const auto v = variant("Square", std::pair{1u, 1u});
    const app::CropDrag drag{0, {400, 200}, 1, 0.5f, 0.5f};
    // 64 points right on a 640-point picture of a 1920 source: 0.1 of the width.
    EXPECT_NEAR(dragged_crop(v, drag, {464, 200}, picture, bounds).cx, 0.6f, 1e-4);
    // Far right: clamped so the square's right edge meets the frame's.
    const float edge = 1 - 0.5f * 1080.f / 1920;
    EXPECT_NEAR(dragged_crop(v, drag, {4000, 200}, picture, bounds).cx, edge, 1e-3);
    // Vertical movement of a full-height square changes nothing.
    EXPECT_NEAR(dragged_crop(v, drag, {400, 300}, picture, bounds).cy, 0.5f, 1e-4);
}

TEST(Wireframes, WheelStepsBelowHalfAPointDoNothingAndZoomStaysInRange) {
    EXPECT_EQ(wheel_zoom(1, 0.5f), std::nullopt);
    EXPECT_EQ(wheel_zoom(1, -0.5f), std::nullopt);
    EXPECT_FLOAT_EQ(*wheel_zoom(1, 100), 0.85f);  // up makes the crop smaller
    EXPECT_FLOAT_EQ(*wheel_zoom(0.21f, 5000), 0.2f);
    EXPECT_FLOAT_EQ(*wheel_zoom(0.9f, -5000), 1.0f);
}

TEST(Wireframes, DimmingLeavesOutBandsWithoutArea) {
    // The active rectangle spans the full height: only the left and right bands.
    const auto bands = dim_bands(picture, {240, 50, 600, 410});
    ASSERT_EQ(bands.size(), 2u);
    EXPECT_EQ(bands[0], (Rect{100, 50, 240, 410}));
    EXPECT_EQ(bands[1], (Rect{600, 50, 740, 410}));
    EXPECT_EQ(dim_bands(picture, {200, 100, 300, 200}).size(), 4u);
}

TEST(Wireframes, LabelsStackDownwardsAndStayInside) {
    const Rect q{100, 100, 300, 160};
    EXPECT_FLOAT_EQ(label_box(q, 0, 50, 12).y0, 103);
    EXPECT_FLOAT_EQ(label_box(q, 1, 50, 12).y0, 122);
    // The third would leave the frame: it sits at the bottom instead.
    EXPECT_FLOAT_EQ(label_box(q, 5, 50, 12).y0, 160 - 16 - 3);
    EXPECT_FLOAT_EQ(label_box(q, 0, 50, 12).x1, 103 + 60);
}

}  // namespace
