// Hovering, dragging and typing in the real window: the frame under the
// pointer on the timeline (and no frames once it is shown), the IN and OUT
// markers, a frame size's crop, a text box typed into at once and dragged on
// the picture, each followed on the screen (and the crop in the saved
// settings). A screenshot of every check goes to the build folder.
#include "hand.hpp"

namespace {

using namespace hand;

// fnum.mp4's frame number from its two halves (full-range grey): the left
// counts frames within the second, the right the seconds.
int frame_number(int left, int right) {
    return 25 * int(std::lround(right / 9.315)) + int(std::lround(left / 9.315));
}

struct Grey {
    int value = 0, y = 0;
};

// The grey of the first even-coloured run of a column going up from a row,
// at least 100 px tall (the pop-up's picture, 146 px, floats just above the
// timeline), and its middle row.
std::optional<Grey> grey_run(const Shot& s, int x, int from) {
    int start = from;
    for (int y = from - 1; y >= 0; --y) {
        if (near(s.at(x, y), s.at(x, start), 2)) continue;
        if (start - y >= 100) return Grey{s.at(x, (start + y) / 2)[0], (start + y) / 2};
        start = y;
    }
    return std::nullopt;
}

// The frame the hover pop-up shows for a pointer at x: its picture, 260 px
// wide, is centred on the pointer.
std::optional<int> popup_frame(const Shot& s, int x, int bar_y) {
    auto left = grey_run(s, x - 65, bar_y - 30);
    if (!left) return std::nullopt;
    const Rgb right = s.at(x + 65, left->y);
    return frame_number(left->value, right[0]);
}

TEST(Hand, HoveringTheTimelineShowsTheFrameUnderThePointer) {
    Program p(testing_support::media("fnum.mp4"));  // 10 s at 25 fps
    ASSERT_TRUE(p.started());
    auto bar = p.open_clip();
    ASSERT_TRUE(bar) << "no timeline on the screen";
    for (double fraction : {0.34, 0.72}) {
        SCOPED_TRACE(fraction);
        const int x = bar->at(fraction);
        p.hover({x, bar->y});
        const int expected = int(std::lround(fraction * 250));
        std::optional<int> shown;
        const bool right = screen_shows([&] {
            shown = popup_frame(p.shot(), x, bar->y);
            return shown && std::abs(*shown - expected) <= 2;
        });
        p.save("hover_" + std::to_string(int(fraction * 100)));
        EXPECT_TRUE(right) << "frame " << (shown ? std::to_string(*shown) : "none") << ", not " << expected;
        // Its picture shown, the resting pointer asks for no frames: the few
        // left come from results arriving (the exact decode after a fast one,
        // the filmstrip's tiles of a clip just opened), where a redraw on
        // every frame gave 65-72.
        const std::size_t shown_at = p.frames();
        std::this_thread::sleep_for(2s);
        EXPECT_LE(p.frames() - shown_at, 10u) << "frames drawn in 2 s with the pointer at rest";
    }
}

TEST(Hand, DraggingInAndOutMovesTheMarkersWhereTheyAreDropped) {
    Program p(testing_support::media("fnum.mp4"));
    ASSERT_TRUE(p.started());
    auto bar = p.open_clip();
    ASSERT_TRUE(bar);
    const Box strip = bar->strip();

    const int in_to = bar->at(0.25);
    p.drag({bar->start, bar->y}, {in_to, bar->y});
    std::optional<Column> in;
    std::optional<Band> band;
    EXPECT_TRUE(screen_shows([&] {
        const Shot s = p.shot();
        in = marker_line(s, in_green, strip);
        band = selection_band(s, strip);
        return in && std::abs(in->x - in_to) <= 3 && band && std::abs(band->left - in_to) <= 3 &&
               std::abs(band->right - bar->end) <= 3;
    })) << "IN at " << (in ? in->x : -1) << ", dropped at " << in_to;
    p.save("in_dragged");

    const int out_to = bar->at(0.75);
    p.drag({bar->end, bar->y}, {out_to, bar->y});
    std::optional<Column> out;
    EXPECT_TRUE(screen_shows([&] {
        const Shot s = p.shot();
        out = marker_line(s, out_red, strip);
        in = marker_line(s, in_green, strip);
        band = selection_band(s, strip);
        return out && std::abs(out->x - out_to) <= 3 && in && std::abs(in->x - in_to) <= 3 && band &&
               std::abs(band->left - in_to) <= 3 && std::abs(band->right - out_to) <= 3;
    })) << "OUT at " << (out ? out->x : -1) << ", dropped at " << out_to;
    p.save("out_dragged");
    // The playhead stayed at the start: only the grabbed marker moved.
    const auto play = marker_line(p.shot(), playhead_yellow, strip);
    ASSERT_TRUE(play);
    EXPECT_NEAR(play->x, bar->start, 4);
}

// A settings file with one frame size ticked: 1:1, second in the list, so
// its wireframe has the palette's second colour.
const char* const square_ticked = R"({"frame_variants": [
  {"name": "Source", "suffix": "", "aspect": null, "height": null, "enabled": false},
  {"name": "1:1 Square", "suffix": "1x1", "aspect": [1, 1], "height": 1080, "enabled": true,
   "crop": {"zoom": 1, "cx": 0.5, "cy": 0.5}}]})";
constexpr Rgb square_orange{255, 170, 60};

TEST(Hand, DraggingACropFrameMovesItAndSavesWhereItWasLeft) {
    Program p(testing_support::media("black.mp4"), square_ticked);  // 320 x 180
    ASSERT_TRUE(p.started());
    auto bar = p.open_clip();
    ASSERT_TRUE(bar);
    // Right of the left panel (its colour marker) and above the timeline.
    const Box central{bar->start, 0, p.shot().width(), bar->y - 60};
    const auto orange = [](const Rgb& c) { return near(c, square_orange, 10); };
    Box wire;
    ASSERT_TRUE(screen_shows([&] {
        wire = box_of(p.shot(), central, orange);
        return !wire.empty() && wire.height() > 100;
    })) << "no wireframe";
    p.save("crop_before");
    // The frame spans the picture's height; the picture is 16:9. Crops move
    // in steps of two source pixels.
    const double picture_w = wire.height() * 16.0 / 9.0;
    const int step = int(std::ceil(2 * picture_w / 320)) + 1;
    const int dx = 40;
    p.drag(wire.centre(), {wire.centre().x + dx, wire.centre().y});
    Box moved;
    EXPECT_TRUE(screen_shows([&] {
        moved = box_of(p.shot(), central, orange);
        // Hovered, its lines are drawn a pixel wider.
        return !moved.empty() && std::abs(moved.centre().x - (wire.centre().x + dx)) <= step &&
               std::abs(moved.width() - wire.width()) <= 3 && std::abs(moved.centre().y - wire.centre().y) <= 1;
    })) << "frame at " << moved.left << ".." << moved.right << ", was " << wire.left << ".." << wire.right;
    p.save("crop_dragged");

    const double expected = 0.5 + dx / picture_w;
    double saved = 0;
    EXPECT_TRUE(preview_testing::eventually(
        [&] {
            const auto s = p.settings();
            if (!s.contains("frame_variants") || s["frame_variants"].size() != 2) return false;
            saved = s["frame_variants"][1]["crop"].value("cx", 0.0);
            return std::abs(saved - expected) < 0.01;
        },
        30s))
        << "saved cx " << saved << ", expected " << expected;
}

// Opens the clip and finds its picture: the black rectangle above the timeline.
bool open_black_picture(Program& p, Box& picture) {
    auto bar = p.open_clip();
    if (!bar) return false;
    const Box above{bar->start, 0, p.shot().width(), bar->y - 60};
    return screen_shows([&] {
        picture = box_of(p.shot(), above, [](const Rgb& c) { return c == Rgb{0, 0, 0}; });
        return picture.width() > 200;
    });
}

// Letters typed the moment "Add text here" is let go all reach the new
// box: its ink (the box no longer selected) is as wide as the same word
// typed at a hand's pace.
TEST(Hand, TypingRightAfterAddingATextBoxLosesNoLetter) {
    Program p(testing_support::media("black.mp4"));
    ASSERT_TRUE(p.started());
    Box picture;
    ASSERT_TRUE(open_black_picture(p, picture)) << "no picture";
    const auto ink = [](const Rgb& c) { return c[0] > 200 && c[1] > 200 && c[2] > 200; };
    const Point middle = picture.centre();
    // At once in the upper half, then at a hand's pace in the lower half.
    const Box upper{picture.left, picture.top, picture.right, middle.y};
    const Box lower{picture.left, middle.y, picture.right, picture.bottom};
    const Point first{middle.x, (picture.top + middle.y) / 2};
    p.click(first, 3);
    p.click_and_type({first.x + 30, first.y + 15}, "WORDS");
    // Away from the box: its frame goes, and a box left blank goes too.
    const Point empty{picture.left + 10, picture.bottom - 10};
    p.click(empty);
    Box fast;
    screen_shows([&] {
        fast = box_of(p.shot(), upper, ink);
        return fast.width() > 60;
    }, 10s);
    p.save("typed_at_once");
    const Point second{middle.x, (middle.y + picture.bottom) / 2};
    p.click(second, 3);
    p.click({second.x + 30, second.y + 15});
    p.type("WORDS");
    p.click(empty);
    Box slow;
    ASSERT_TRUE(screen_shows([&] {
        slow = box_of(p.shot(), lower, ink);
        return slow.width() > 60;
    })) << "no text typed at a hand's pace";
    EXPECT_FALSE(fast.empty()) << "no text typed at once";
    EXPECT_NEAR(fast.width(), slow.width(), 2) << "typed at once " << fast.width() << " px wide, at a hand's pace "
                                               << slow.width();
}

TEST(Hand, DraggingATextBoxMovesItOnThePicture) {
    Program p(testing_support::media("black.mp4"));
    ASSERT_TRUE(p.started());
    Box picture;
    ASSERT_TRUE(open_black_picture(p, picture)) << "no picture";
    const Point middle = picture.centre();
    p.click(middle, 3);
    p.click({middle.x + 30, middle.y + 15});  // the menu's first row: Add text here
    p.type("HAND");
    const auto ink = [](const Rgb& c) { return c[0] > 200 && c[1] > 200 && c[2] > 200; };
    Box text;
    ASSERT_TRUE(screen_shows([&] {
        text = box_of(p.shot(), picture, ink);
        return text.width() > 40;
    })) << "no text on the picture";
    p.save("text_before");

    const int dx = -80, dy = 50;
    p.drag(text.centre(), {text.centre().x + dx, text.centre().y + dy});
    Box moved;
    EXPECT_TRUE(screen_shows([&] {
        moved = box_of(p.shot(), picture, ink);
        return std::abs(moved.left - (text.left + dx)) <= 2 && std::abs(moved.top - (text.top + dy)) <= 2 &&
               std::abs(moved.width() - text.width()) <= 2;
    })) << "text at " << moved.left << "," << moved.top << ", was " << text.left << "," << text.top;
    p.save("text_dragged");
}

}  // namespace
