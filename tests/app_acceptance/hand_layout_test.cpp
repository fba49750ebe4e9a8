// The window's frame taken by hand: the left panel's edge dragged from where
// it is drawn, a combo opened by a quick tap, and the newest queue item at
// the smallest window size. A screenshot of every check goes to the build
// folder.
#include "hand.hpp"

namespace {

using namespace hand;

inline constexpr Rgb separator_grey{63, 63, 72};
inline constexpr Rgb button_blue{31, 57, 88};
inline constexpr Rgb arrow_blue{36, 70, 110};  // a combo's arrow box

// The left panel's edge: the first column left of the middle that is the
// separator's colour over most of the panel's height.
std::optional<int> left_edge(const Shot& s) {
    const int top = s.height() / 5, bottom = s.height() * 4 / 5;
    for (int x = 100; x < s.width() / 2; ++x) {
        int lit = 0;
        for (int y = top; y < bottom; ++y) lit += near(s.at(x, y), separator_grey, 6);
        if (lit > (bottom - top) * 9 / 10) return x;
    }
    return std::nullopt;
}

TEST(HandLayout, TheLeftPanelsEdgeFollowsADragFromWhereItIsDrawn) {
    Program p;
    ASSERT_TRUE(p.started());
    std::optional<int> edge;
    ASSERT_TRUE(screen_shows([&] { return (edge = left_edge(p.shot())).has_value(); })) << "no panel edge";
    p.save("edge_before");
    const int y = p.shot().height() / 2, dx = 60;
    p.drag({*edge, y}, {*edge + dx, y});
    p.hover({*edge + dx + 200, y});  // off the grip, which is lit while pointed at
    std::optional<int> moved;
    EXPECT_TRUE(screen_shows([&] {
        moved = left_edge(p.shot());
        return moved && std::abs(*moved - (*edge + dx)) <= 2;
    })) << "edge at " << (moved ? *moved : -1) << ", dragged from " << *edge << " to " << *edge + dx;
    p.save("edge_dragged");
}

// The first combo of the left panel from the top: its arrow box, a square of
// the button colour.
std::optional<Box> first_combo_arrow(const Shot& s, int right_of_panel) {
    for (int y = 60; y < s.height() - 20; ++y) {
        int run = 0;
        for (int x = 0; x <= right_of_panel; ++x) {
            if (x < right_of_panel && near(s.at(x, y), arrow_blue, 4)) {
                ++run;
                continue;
            }
            if (run >= 14 && run <= 30) {
                const int left = x - run;
                int height = 0;
                while (y + height < s.height() && near(s.at(left + 1, y + height), arrow_blue, 4)) ++height;
                if (std::abs(height - run) <= 3) return Box{left, y, x, y + height};
            }
            run = 0;
        }
    }
    return std::nullopt;
}

// How many pixels of a region differ between two screenshots.
int changed(const Shot& a, const Shot& b, const Box& region) {
    int n = 0;
    for (int y = std::max(region.top, 0); y < std::min(region.bottom, a.height()); ++y)
        for (int x = std::max(region.left, 0); x < std::min(region.right, a.width()); ++x)
            n += !near(a.at(x, y), b.at(x, y), 8);
    return n;
}

TEST(HandLayout, AQuickTapOnAComboShowsItsListWithoutFurtherInput) {
    Program p(testing_support::media("fnum.mp4"));
    ASSERT_TRUE(p.started());
    ASSERT_TRUE(p.open_clip());
    p.move({5, p.shot().height() - 5});
    p.idle();
    const Shot before = p.shot();
    const auto edge = left_edge(before);
    ASSERT_TRUE(edge);
    const auto arrow = first_combo_arrow(before, *edge);
    ASSERT_TRUE(arrow) << "no combo in the left panel";
    // Press and release with no pause, then hands off: the list must show.
    p.tap(arrow->centre());
    const Box below{arrow->right - 160, arrow->bottom + 4, arrow->right, arrow->bottom + 84};
    int differs = 0;
    EXPECT_TRUE(screen_shows(
        [&] {
            differs = changed(before, p.shot(), below);
            return differs > below.width() * below.height() / 5;
        },
        5s))
        << differs << " pixels under the combo changed";
    p.save("combo_tapped");
}

// The queue's rows at the right end of the central panel: bands holding two
// small icon buttons side by side (run one, remove), below the toolbar.
int queue_rows(const Shot& s) {
    int rows = 0;
    for (int y = 100; y < s.height(); ++y) {
        int blobs = 0, run = 0;
        for (int x = s.width() - 60; x <= s.width(); ++x) {
            // Buttons are see-through: their blue depends on what is behind.
            if (x < s.width() && (near(s.at(x, y), button_blue, 4) || near(s.at(x, y), arrow_blue, 4))) {
                ++run;
                continue;
            }
            if (run >= 12 && run <= 32) ++blobs;
            run = 0;
        }
        if (blobs < 2) continue;
        ++rows;
        y += 20;  // past this row's buttons, short of the next row's
    }
    return rows;
}

// The first wide button of the left panel from the top: Add to queue.
std::optional<Point> add_to_queue(const Shot& s, int right_of_panel) {
    for (int y = 60; y < s.height(); ++y) {
        int run = 0;
        for (int x = 0; x <= right_of_panel; ++x) {
            if (x < right_of_panel && near(s.at(x, y), button_blue, 4)) {
                ++run;
                continue;
            }
            if (run >= 40) return Point{x - run / 2, y + 6};
            run = 0;
        }
    }
    return std::nullopt;
}

TEST(HandLayout, AtTheSmallestWindowTheNewestQueueItemCanBeReached) {
    Program p(testing_support::media("fnum.mp4"));
    ASSERT_TRUE(p.started());
    p.resize(900, 1000);
    ASSERT_TRUE(screen_shows([&] { return p.shot().width() == 900 && p.shot().height() == 1000; }));
    ASSERT_TRUE(p.open_clip());
    p.idle();
    const Shot opened = p.shot();
    const auto edge = left_edge(opened);
    ASSERT_TRUE(edge);
    const auto add = add_to_queue(opened, *edge);
    ASSERT_TRUE(add) << "no Add to queue button";
    for (int i = 0; i < 5; ++i) {
        p.click(*add);
        p.idle();
    }
    p.move({*edge / 2, opened.height() - 10});  // no button hovered
    p.save("queue_added");
    // Visible now, or after turning the wheel over the central panel.
    int rows = queue_rows(p.shot());
    const Point central{(*edge + opened.width()) / 2, opened.height() / 2};
    for (int turn = 0; turn < 6 && rows < 5; ++turn) {
        p.wheel(central, 5, 3);
        rows = std::max(rows, queue_rows(p.shot()));
    }
    p.save("queue_scrolled");
    EXPECT_GE(rows, 5) << "queue rows on the screen";
}

}  // namespace
