#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "app/state/timeline_view.hpp"

namespace {

using app::TimelineView;
constexpr double inf = std::numeric_limits<double>::infinity();
constexpr double nan = std::numeric_limits<double>::quiet_NaN();

struct ClampCase {
    TimelineView view;
    double duration;
    TimelineView expected;
};

TEST(TimelineView, ClampKeepsTheWindowInsideTheMedia) {
    const ClampCase cases[] = {
        {{50, 30}, 60, {30, 30}},
        {{50, 30}, 20, {0, 20}},
        {{5, 3}, 0, {0, 1e-6}},
        {{-4, 10}, 100, {0, 10}},
        {{10, 0}, 100, {10, 1e-6}},
        {{nan, nan}, 100, {0, 100}},  // a NaN never sticks
    };
    for (const auto& c : cases) {
        TimelineView v = c.view;
        v.clamp(c.duration);
        EXPECT_DOUBLE_EQ(v.start, c.expected.start) << c.view.start << "," << c.view.span << " in " << c.duration;
        EXPECT_DOUBLE_EQ(v.span, c.expected.span) << c.view.start << "," << c.view.span << " in " << c.duration;
    }
}

TEST(TimelineView, PanMovesLaterAndStopsAtTheEnds) {
    const struct {
        double delta;
        TimelineView expected;
    } cases[] = {{5, {15, 20}}, {-5, {5, 20}}, {-50, {0, 20}}, {500, {80, 20}}};
    for (const auto& c : cases) {
        TimelineView v{10, 20};
        v.pan(c.delta, 100);
        EXPECT_EQ(v, c.expected) << c.delta;
    }
}

struct ZoomCase {
    TimelineView view;
    double anchor, factor, min_span;
    TimelineView expected;
};

TEST(TimelineView, ZoomKeepsTheAnchorInPlace) {
    const ZoomCase cases[] = {
        {{0, 100}, 25, 2, 0.48, {12.5, 50}},
        {{0, 100}, 25, 0.5, 0.48, {0, 100}},     // zooming out stops at the whole file
        {{40, 20}, 50, 1e9, 0.48, {49.76, 0.48}},  // zooming in stops at the minimum span
        {{40, 20}, 10, 2, 0.48, {10, 10}},       // anchor left of the window becomes the start
        {{40, 20}, 90, 2, 0.48, {80, 10}},       // anchor right of the window becomes the end
        {{0, 0.2}, 0.1, 1e9, 0.48, {0, 0.2}},    // a file shorter than the minimum span
    };
    for (const auto& c : cases) {
        TimelineView v = c.view;
        v.zoom_about(c.anchor, c.factor, c.view.span == 0.2 ? 0.2 : 100, c.min_span);
        EXPECT_NEAR(v.start, c.expected.start, 1e-9) << c.anchor << " x" << c.factor;
        EXPECT_NEAR(v.span, c.expected.span, 1e-9) << c.anchor << " x" << c.factor;
    }
}

TEST(TimelineView, ZoomIgnoresFactorsThatAreNotPositiveNumbers) {
    for (double factor : {0.0, -1.0, inf, -inf, nan}) {
        TimelineView v{10, 20};
        v.zoom_about(15, factor, 100, 0.48);
        EXPECT_EQ(v, (TimelineView{10, 20})) << factor;
    }
}

TEST(TimelineView, RevealScrollsOnlyForTimesOutsideTheWindow) {
    const struct {
        double t;
        TimelineView expected;
    } cases[] = {
        {5, {0, 20}},     // 5 - 18 clamped to 0
        {40, {38, 20}},   // one tenth from the left edge
        {20, {10, 20}},   // inside
        {10, {10, 20}},   // on the left edge
        {30, {10, 20}},   // on the right edge
        {99.9, {80, 20}}, // near the end: clamped
    };
    for (const auto& c : cases) {
        TimelineView v{10, 20};
        v.reveal(c.t, 100);
        EXPECT_NEAR(v.start, c.expected.start, 1e-9) << c.t;
        EXPECT_DOUBLE_EQ(v.span, c.expected.span) << c.t;
    }
    // A view left outside the invariants is not clamped when t lies inside it.
    TimelineView wide{0, 500};
    wide.reveal(10, 100);
    EXPECT_EQ(wide, (TimelineView{0, 500}));
}

TEST(TimelineView, CentreOn) {
    const struct {
        double t;
        TimelineView expected;
    } cases[] = {{1, {0, 20}}, {50, {40, 20}}, {99, {80, 20}}};
    for (const auto& c : cases) {
        TimelineView v{50, 20};
        v.centre_on(c.t, 100);
        EXPECT_EQ(v, c.expected) << c.t;
    }
}

TEST(TickStep, TakesTheFirstRungThatKeepsTicksApart) {
    const struct {
        double span;
        float width, min_px;
        double expected;
    } cases[] = {
        {10, 950, 95, 1},        // raw exactly 1 takes the rung 1
        {10, 949, 95, 2},
        {10, 0, 95, 1800},       // width 0 counts as 1 point: raw 950
        {0.001, 1000, 95, 0.001},
        {0, 1000, 95, 0.001},
        {190, 950, 95, 30},      // raw 19: no 20 s rung
        {1700, 950, 95, 300},    // raw 170: no 3 minute rung
        {140000, 950, 95, 21600}, // raw 14000: no 4 hour rung
        {432000, 950, 95, 43200},
        {5000, 10, 95, 86400},   // raw 47500: whole days
        {1e6, 950, 95, 172800},  // raw 100000: two days
        {nan, 950, 95, 1},       // never a step the ruler cannot advance by
    };
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(app::timeline::tick_step(c.span, c.width, c.min_px), c.expected)
            << c.span << " over " << c.width;
}

}  // namespace
