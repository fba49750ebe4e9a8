// The sense area: clicks are releases without a drag, a drag reports its
// start once with the press origin and its stop once, the wheel over an area
// that keeps it does not scroll the window.
#include "toolkit/widgets.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "headless.hpp"

namespace {

// Drives one sensed area that covers x 100 to 300 and y 100 to 200. A call to step() moves the
// pointer, sets the button and runs one frame, and that frame appends one Sense. So seen[i] is the
// outcome of step i, counted from zero, and the tests index it that way.
struct Area {
    headless::Gui gui;
    std::vector<toolkit::Sense> seen;
    float scroll_y = 0;
    bool keep = true;

    void frame() {
        gui.frame([&] {
            seen.push_back(toolkit::sense("##area", ImVec2(100, 100), ImVec2(200, 100)));
            if (keep) toolkit::keep_wheel();
            // Tall content so that the window could scroll.
            ImGui::SetCursorScreenPos(ImVec2(0, 0));
            ImGui::Dummy(ImVec2(10, 3000));
            scroll_y = ImGui::GetScrollY();
        });
    }
    // Pointer at `at`, button as given, one frame.
    void step(ImVec2 at, bool down) {
        gui.point(at);
        gui.press(down);
        frame();
    }
    // Takes a pointer to a bool member so that one loop serves every flag. The sum runs over all
    // frames so far, so a flag raised in two frames counts as 2 and fails the tests that want
    // exactly one.
    int count(bool toolkit::Sense::*flag) const {
        int n = 0;
        for (const auto& s : seen) n += (s.*flag) ? 1 : 0;
        return n;
    }
};

TEST(SenseArea, APressAndReleaseInPlaceIsOneClickAndNoDrag) {
    Area a;
    // The pointer settles over the area before the button goes down; seen[1] is then the press
    // itself.
    a.step({150, 150}, false);
    a.step({150, 150}, true);
    a.step({151, 150}, true);  // below the drag threshold
    a.step({151, 150}, false);
    // An extra idle frame after the release: a click or a drag stop reported a second time would
    // show up in the counts.
    a.step({151, 150}, false);
    EXPECT_EQ(a.count(&toolkit::Sense::clicked), 1);
    EXPECT_EQ(a.count(&toolkit::Sense::drag_started), 0);
    EXPECT_EQ(a.count(&toolkit::Sense::drag_stopped), 0);
    EXPECT_TRUE(a.seen[1].hovered);
}

TEST(SenseArea, ADragStartsOnceWithThePressOriginAndStopsOnceWithoutAClick) {
    Area a;
    a.step({150, 150}, false);
    a.step({150, 150}, true);
    // A move of 10 pixels with the button down: this is seen[2], the frame in which the drag has
    // to start.
    a.step({160, 150}, true);
    a.step({190, 170}, true);
    a.step({400, 400}, true);  // outside the area: the drag goes on
    a.step({400, 400}, false);
    a.step({400, 400}, false);
    EXPECT_EQ(a.count(&toolkit::Sense::drag_started), 1);
    EXPECT_EQ(a.count(&toolkit::Sense::drag_stopped), 1);
    EXPECT_EQ(a.count(&toolkit::Sense::clicked), 0);
    ASSERT_TRUE(a.seen[2].drag_started);
    // Fatal, because the next lines dereference the optional. The origin must be the press at 150,
    // not the 160 where the drag was noticed.
    ASSERT_TRUE(a.seen[2].press_origin.has_value());
    EXPECT_EQ(a.seen[2].press_origin->x, 150);
    EXPECT_EQ(a.seen[2].press_origin->y, 150);
    EXPECT_TRUE(a.seen[4].dragged);
    EXPECT_EQ(a.seen[4].press_origin->x, 150);
    EXPECT_TRUE(a.seen[5].drag_stopped);
    EXPECT_FALSE(a.seen[5].dragged);
}

// The press lands at (50, 50), left of and above the area, and the pointer enters with the button
// still held. A release inside is therefore not enough for a click.
TEST(SenseArea, APressOutsideNeitherClicksNorDrags) {
    Area a;
    a.step({50, 50}, false);
    a.step({50, 50}, true);
    a.step({150, 150}, true);
    a.step({150, 150}, false);
    EXPECT_EQ(a.count(&toolkit::Sense::clicked), 0);
    EXPECT_EQ(a.count(&toolkit::Sense::drag_started), 0);
}

TEST(SenseArea, TheWheelOverAnAreaThatKeepsItLeavesTheWindowWhereItWas) {
    // The run with keep off is the control: unless the wheel moves the window there, a scroll of
    // zero in the other run would prove nothing.
    for (bool keep : {true, false}) {
        Area a;
        a.keep = keep;
        a.step({150, 150}, false);
        // ImGui works out how far a window can scroll from content submitted in an earlier frame,
        // so the tall content comes before the wheel.
        a.step({150, 150}, false);
        for (int i = 0; i < 3; ++i) {
            // Set again for each step, since ImGui clears the wheel value at the end of a frame.
            a.gui.io().MouseWheel = -1;
            a.step({150, 150}, false);
        }
        // scroll_y is read inside the frame, so a last frame without the wheel picks up scrolling
        // that took effect late.
        a.step({150, 150}, false);
        if (keep)
            EXPECT_EQ(a.scroll_y, 0) << "the window scrolled under an area keeping the wheel";
        else
            EXPECT_GT(a.scroll_y, 0) << "the fixture does not scroll at all";
    }
}

TEST(ClippedLayer, ClipsToTheRectangleInsideTheWindowAndRestoresItAfter) {
    headless::Gui gui;
    ImVec2 inside_min, inside_max, after_min, before_min;
    gui.frame([&] {
        ImDrawList* dl = ImGui::GetWindowDrawList();
        before_min = dl->GetClipRectMin();
        {
            // The right edge at 5000 is far outside the window, so the layer must intersect with
            // the clip already in force; y 60 to 70 fits as it is. The inner braces end the layer
            // before after_min is read.
            toolkit::ClippedLayer layer(dl, ImVec2(50, 60), ImVec2(5000, 70));
            inside_min = layer->GetClipRectMin();
            inside_max = layer->GetClipRectMax();
        }
        after_min = dl->GetClipRectMin();
    });
    EXPECT_EQ(inside_min.x, 50);
    EXPECT_EQ(inside_min.y, 60);
    EXPECT_EQ(inside_max.y, 70);
    EXPECT_LE(inside_max.x, 800) << "the layer reaches past the window";
    EXPECT_EQ(after_min.x, before_min.x);
    EXPECT_EQ(after_min.y, before_min.y);
}

// Each colour channel is multiplied by 255 and divided by alpha: 121 at alpha 140 gives 220.4,
// stored as 220, and 189 at alpha 130 would give 370, so it stops at 255. Alpha 0 must give all
// zeros, as there is nothing to divide by.
TEST(Colours, PremultipliedChannelsComeBackStraight) {
    struct Case {
        int r, g, b, a;
        ImU32 want;
    };
    const std::vector<Case> cases{
        {121, 44, 44, 140, IM_COL32(220, 80, 80, 140)},
        {189, 189, 189, 130, IM_COL32(255, 255, 255, 130)},  // a channel above alpha saturates
        {0, 0, 0, 0, IM_COL32(0, 0, 0, 0)},
        {33, 72, 126, 153, IM_COL32(55, 120, 210, 153)},
    };
    for (const auto& c : cases) EXPECT_EQ(toolkit::from_premultiplied(c.r, c.g, c.b, c.a), c.want) << c.r;
}

// The three resize shapes are pinned to exact ImGui cursors, while Grab and Grabbing are only
// required to differ from one another.
TEST(Cursors, EachShapeMapsToADistinctImGuiCursorExceptGrabSharingTheHand) {
    EXPECT_EQ(toolkit::imgui_cursor(toolkit::Cursor::ResizeNwSe), ImGuiMouseCursor_ResizeNWSE);
    EXPECT_EQ(toolkit::imgui_cursor(toolkit::Cursor::ResizeNeSw), ImGuiMouseCursor_ResizeNESW);
    EXPECT_EQ(toolkit::imgui_cursor(toolkit::Cursor::ResizeVertical), ImGuiMouseCursor_ResizeNS);
    EXPECT_NE(toolkit::imgui_cursor(toolkit::Cursor::Grab), toolkit::imgui_cursor(toolkit::Cursor::Grabbing));
}

}  // namespace
