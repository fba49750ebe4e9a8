// The timeline's geometry as tables: ruler ticks, frame ticks, tile levels
// and ranges, which marker a press takes, edge scrolling, the pop-up.
#include "app/panels/timeline_layout.hpp"

#include <cmath>
#include <vector>

#include <gtest/gtest.h>

namespace {

using namespace app::panels::timeline_layout;
using app::ScrubTarget;
using app::TimelineView;

Geometry geometry(float width, double start, double span) {
    Geometry g;
    g.left = 10;
    g.top = 20;
    g.width = width;
    g.view = TimelineView{start, span};
    return g;
}

TEST(Ruler, TicksFollowTheStepAndLabelsKeepAwayFromBothEnds) {
    struct Case {
        float width;
        double start, span;
        std::vector<double> times;
        std::vector<bool> labelled;
    };
    const std::vector<Case> cases{
        // 950 points over 10 s: 1 s steps, labels from 100 points in.
        {950, 0, 10, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, {0, 0, 1, 1, 1, 1, 1, 1, 1, 0, 0}},
        // 949 points: the step grows to 2 s.
        {949, 0, 10, {0, 2, 4, 6, 8, 10}, {0, 1, 1, 1, 1, 0}},
        // A window not on a step: the first tick is the next multiple.
        {500, 0.35, 1, {0.4, 0.6, 0.8, 1.0, 1.2}, {0, 1, 1, 1, 0}},
    };
    for (const auto& c : cases) {
        const auto ticks = ruler_ticks(geometry(c.width, c.start, c.span));
        ASSERT_EQ(ticks.size(), c.times.size()) << c.width;
        for (std::size_t i = 0; i < ticks.size(); ++i) {
            EXPECT_NEAR(ticks[i].t, c.times[i], 1e-9);
            EXPECT_EQ(ticks[i].labelled, c.labelled[i]) << c.width << " tick " << i;
        }
    }
}

TEST(Ruler, FrameTicksOnlyFromEightPointsPerFrame) {
    // 4 s file at 25 fps zoomed to 12 frames over 480 points: 40 points a frame.
    EXPECT_EQ(frame_ticks(geometry(480, 0, 0.48), 25).size(), 13u);
    // 800 points over 4 s at 25 fps: exactly 8 points a frame, ticks shown.
    EXPECT_EQ(frame_ticks(geometry(800, 0, 4), 25).size(), 101u);
    EXPECT_TRUE(frame_ticks(geometry(799, 0, 4), 25).empty());
}

TEST(Ruler, ABrokenViewDrawsNoTicksInsteadOfLoopingForever) {
    EXPECT_TRUE(ruler_ticks(geometry(500, 0, std::nan(""))).empty());
    EXPECT_TRUE(frame_ticks(geometry(500, 0, std::nan("")), 25).size() < 10001);
}

TEST(Filmstrip, LevelGivesTilesAboutOneThumbnailWide) {
    struct Case {
        float aspect, strip;
        double span;
        float width;
        double cache_duration;
        std::uint8_t max_level, want;
    };
    const std::vector<Case> cases{
        // 16:9 at 46 points: 81.8-point tiles; 600 s over 818 points: 60 s a tile; 10 tiles -> 2^4.
        {16.f / 9, 46, 600, 818, 600, 20, 4},
        // Zoomed to 1 s: 0.1 s a tile, 6000 tiles -> 13.
        {16.f / 9, 46, 1, 818, 600, 20, 13},
        // The cache's finest level bounds it.
        {16.f / 9, 46, 1, 818, 600, 9, 9},
        // A strip wider than the file needs: level 0.
        {16.f / 9, 46, 600, 50, 600, 20, 0},
        // No cache yet.
        {16.f / 9, 46, 600, 818, 0, 20, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(thumb_level(c.aspect, c.strip, c.span, c.width, c.cache_duration, c.max_level), c.want)
            << c.span << " " << c.width;
}

TEST(Filmstrip, TileRangeCoversTheViewAndStaysInTheLevel) {
    struct Case {
        std::uint8_t level;
        double duration, start, span;
        std::uint32_t first, last;
    };
    const std::vector<Case> cases{
        {0, 600, 0, 600, 0, 0},
        {4, 600, 0, 600, 0, 15},
        {4, 600, 37.5, 37.5, 1, 1},       // exactly one tile
        {4, 600, 37.4, 37.5, 0, 1},
        {4, 600, 590, 10, 15, 15},
        {13, 600, 300, 1, 4096, 4109},
    };
    for (const auto& c : cases) {
        const TileRange r = tile_range(c.level, c.duration, TimelineView{c.start, c.span});
        EXPECT_EQ(r.first, c.first) << c.start;
        EXPECT_EQ(r.last, c.last) << c.start;
    }
    EXPECT_EQ(tile_range(3, 0, TimelineView{0, 1}).last, 0u);
}

TEST(Markers, APressTakesTheNearestMarkerWithTiesToInAndToMarkers) {
    struct Case {
        float press, in, out, play;
        ScrubTarget want;
        float offset;
    };
    const std::vector<Case> cases{
        {100, 95, 300, 500, ScrubTarget::In, -5},
        {300, 95, 310, 500, ScrubTarget::Out, 10},
        {200, 190, 210, 500, ScrubTarget::In, -10},      // midway between IN and OUT
        {200, 190, 400, 210, ScrubTarget::In, -10},      // IN and playhead equal
        {200, 150, 400, 205, ScrubTarget::Playhead, 5},
        {200, 182, 400, 500, ScrubTarget::Hover, 0},     // exactly 18 points: nothing
        {200, 182.5f, 400, 500, ScrubTarget::In, -17.5f},
    };
    for (const auto& c : cases) {
        const Grab g = pick_marker(c.press, c.in, c.out, c.play);
        EXPECT_EQ(g.target, c.want) << c.press << " " << c.in;
        EXPECT_FLOAT_EQ(g.offset, c.offset);
    }
}

TEST(Markers, DraggedInAndOutStayApartAndInsideTheFile) {
    EXPECT_DOUBLE_EQ(dragged_in(70, 60), 59.999);
    EXPECT_DOUBLE_EQ(dragged_in(-3, 60), 0);
    EXPECT_DOUBLE_EQ(dragged_out(5, 10, 100), 10.001);
    EXPECT_DOUBLE_EQ(dragged_out(150, 10, 100), 100);
}

TEST(Markers, EdgeScrollingMovesUpToFourWidthsASecondOnlyInTheZones) {
    const Geometry g = geometry(500, 100, 10);  // left 10, right 510
    struct Case {
        float x;
        double dt, want;
    };
    const std::vector<Case> cases{
        {300, 1.0 / 60, 0},
        {34, 1.0 / 60, 0},                    // the zone's inner edge
        {22, 0.05, -0.5 * 10 * 0.05},         // half way into the left zone
        {-500, 0.05, -4 * 10 * 0.05},         // far beyond: four widths a second
        {498, 0.05, 0.5 * 10 * 0.05},
        {-500, 1.0, -4 * 10 * 0.1},           // a long frame counts as 0.1 s
    };
    for (const auto& c : cases) EXPECT_NEAR(edge_scroll(c.x, g, c.dt), c.want, 1e-9) << c.x;
}

TEST(Popup, SitsAboveTheTimelineCentredNearThePointerAtBothEnds) {
    const Geometry g = geometry(800, 0, 10);
    struct Case {
        float x, aspect;
        float want_x, want_y, want_h;
    };
    const std::vector<Case> cases{
        {400, 16.f / 9, 264, 20 - 146 - 42, 146},
        {10, 16.f / 9, -126, 20 - 146 - 42, 146},  // the left end: hangs out to the left as the pointer's x says
        {810, 4.f / 3, 674, 20 - 195 - 42, 195},
        {400, 0.01f, 264, 20 - 2600 - 42, 2600},   // a degenerate aspect counts as 0.1
    };
    for (const auto& c : cases) {
        const Popup p = popup_at(c.x, g, c.aspect);
        EXPECT_FLOAT_EQ(p.x, c.want_x);
        EXPECT_FLOAT_EQ(p.y, c.want_y);
        EXPECT_FLOAT_EQ(p.picture_h, c.want_h);
    }
}

TEST(Header, ZoomTextAndStripHeight) {
    EXPECT_EQ(zoom_text(1), "1.0\u00d7");
    EXPECT_EQ(zoom_text(9.94), "9.9\u00d7");
    EXPECT_EQ(zoom_text(10), "10\u00d7");
    EXPECT_EQ(zoom_text(600), "600\u00d7");
    EXPECT_FLOAT_EQ(strip_height(false, 100, 200), 16);
    EXPECT_FLOAT_EQ(strip_height(true, 100, 200), 100);
    EXPECT_FLOAT_EQ(strip_height(true, 100, 60), 60);
    EXPECT_FLOAT_EQ(strip_height(true, 100, 20), 46);
    EXPECT_FLOAT_EQ(strip_height(true, 100, std::nanf("")), 100);
}

}  // namespace
