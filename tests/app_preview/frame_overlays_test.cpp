// The picture's editing surface without a window: what the pointer asks of
// it, and what applying that does to the boxes, the crops, the jobs and the
// saved settings — a drag's moves rebuild nothing, its release settles once.
#include "app/panels/frame_overlays.hpp"

#include <algorithm>
#include <vector>

#include <gtest/gtest.h>

#include "app/ops/edit.hpp"
#include "app/state/choices.hpp"
#include "editor.hpp"
#include "engine/fonts/fonts.hpp"

namespace {

using namespace app;
namespace overlays = app::panels::frame_overlays;
namespace og = app::panels::overlay_geometry;

// At 640 x 360 for a 1920 x 1080 file, one point is three source pixels. The origin is zero, so
// dividing a point's x by 640 gives its fraction of the width directly.
const og::Rect picture{0, 0, 640, 360};

// The static loads the face on the first call, and later calls hand out the same one.
const Typeface& dejavu() {
    static const Typeface* face = [] {
        auto t = fonts::load("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");
        return t ? t.value() : nullptr;
    }();
    EXPECT_NE(face, nullptr);
    return *face;
}

// A 1920 x 1080 file with one ticked square frame size and, on request, a
// text box in the upper middle. The jobs hold a stale one: a rebuild
// replaces it.
struct Surface : app_testing::Editor {
    // Leaves exactly one wire on the picture, which wire() relies on: the variants the settings
    // came with are unticked before the ticked square is added. The square goes in at the back, so
    // its index depends on how many there were and is kept in `variant`.
    explicit Surface(bool with_text = false) {
        MediaInfo info;
        info.path = "/nonexistent/clip.mp4";
        info.duration = 10;
        info.width = 1920;
        info.height = 1080;
        app.session.media = info;
        app.session.out_secs = 10;
        for (auto& v : app.prefs.frame_variants) v.enabled = false;
        framing::FrameVariant square;
        square.name = "Square";
        square.suffix = "sq";
        square.aspect = framing::AspectRatio{1, 1};
        square.enabled = true;
        app.prefs.frame_variants.push_back(square);
        variant = app.prefs.frame_variants.size() - 1;
        if (with_text) {
            TextBox box = TextBox::new_at(0.5f, 0.2f, 16.0f / 9, dejavu());
            box.text = "Hello";
            app.text.texts.push_back(box);
        }
        // These two lines come last so that nothing done during set-up can pass for an edit: after
        // them a missing stale job or a set dirty flag comes from the frames a test runs.
        mark_stale();
        app.config_dirty = false;
    }

    void mark_stale() {
        OutputJob job;
        job.name = "stale";
        job.commands = {"stale"};
        app.outputs.jobs = {job};
    }
    // Looks for the marker job rather than for new ones, so a rebuild that yields an empty job
    // list counts as well. The marker is not put back between frames: once true, this stays true
    // until mark_stale() runs again.
    bool rebuilt() const {
        return std::none_of(app.outputs.jobs.begin(), app.outputs.jobs.end(),
                            [](const OutputJob& j) { return j.commands == std::vector<std::string>{"stale"}; });
    }

    // One frame: the pointer read against the view, applied along the one path.
    Change frame(const overlays::Pointer& p) {
        // The same pointer goes into the view and into the reading of it, so hover and hit order
        // are decided for the spot the intents are about.
        return ops::apply_intents(app, overlays::read(overlays::view(app, picture, p), p), overlays::apply);
    }

    // Read with a default pointer. The at() throws when there is no wire, so a broken set-up ends
    // the test instead of yielding a made-up rectangle.
    og::Rect wire() const {
        const overlays::View v = overlays::view(app, picture, {});
        EXPECT_EQ(v.wires.size(), 1u);
        return v.wires.at(0).wire.rect;
    }
    // Worked out from the box as it is now, so a test that needs the starting place has to take it
    // before it drags.
    og::Rect text() const { return og::text_rect(app.text.texts.at(0), picture, 16.0f / 9); }

    std::size_t variant = 0;
};

og::Point centre(const og::Rect& r) { return {(r.x0 + r.x1) / 2, (r.y0 + r.y1) / 2}; }

// `press` stays where the button went down while `at` moves on from frame to frame; `started` is
// true for the first frame of a drag alone.
overlays::Pointer pressed(og::Point press, og::Point at, bool started) {
    overlays::Pointer p;
    p.press = press;
    p.at = at;
    p.hovered = true;
    p.dragged = true;
    p.drag_started = started;
    return p;
}
// Leaves the drag fields at their defaults. There is no separate release flag: a resting frame
// after dragged ones is the release.
overlays::Pointer resting(og::Point at, float wheel = 0) {
    overlays::Pointer p;
    p.at = at;
    p.hovered = true;
    p.wheel = wheel;
    return p;
}

TEST(CropDrag, MovesShowAtOnceAndTheReleaseRebuildsAndSavesOnce) {
    Surface s;
    // Low in the wire, clear of its label.
    const og::Rect w = s.wire();
    // The centred square is 360 points wide, so its wire runs from x 140 to 500 and this point is
    // about (320, 340). The 60 points dragged below are 0.094 of the width, short of the 0.219
    // that would bring the square to the frame's edge.
    const og::Point p0{(w.x0 + w.x1) / 2, w.y1 - 20};
    const float cx0 = s.app.prefs.frame_variants[s.variant].crop.cx;

    // `want` is what the one frame reports, while the three flags describe the state left after
    // it. They stay set in the last step, so it is `want` being nothing that shows the release did
    // not settle twice.
    struct Step {
        const char* what;
        overlays::Pointer pointer;
        Change want;
        bool dragging, rebuilt, dirty;
    };
    const std::vector<Step> steps{
        {"press and first move", pressed(p0, {p0.x + 10, p0.y}, true), changed::drag, true, false, false},
        {"move", pressed(p0, {p0.x + 60, p0.y}, false), changed::drag, true, false, false},
        {"release", resting({p0.x + 60, p0.y}), changed::saved_outputs | changed::preview, false, true, true},
        {"rest afterwards", resting({p0.x + 60, p0.y}), changed::nothing, false, true, true},
    };
    for (const Step& step : steps) {
        EXPECT_EQ(s.frame(step.pointer), step.want) << step.what;
        EXPECT_EQ(s.app.preview.crop_drag.has_value(), step.dragging) << step.what;
        EXPECT_EQ(s.rebuilt(), step.rebuilt) << step.what;
        EXPECT_EQ(s.app.config_dirty, step.dirty) << step.what;
    }
    EXPECT_GT(s.app.prefs.frame_variants[s.variant].crop.cx, cx0) << "the crop followed the pointer right";
}

TEST(CropDrag, APressOutsideEveryWireDragsNothing) {
    Surface s;
    const og::Rect w = s.wire();
    // Half way between the picture's left edge and the wire, about (70, 350). The assertion below
    // guards this: with a wire as wide as the picture there would be no outside to press.
    const og::Point outside{(picture.x0 + w.x0) / 2, picture.y1 - 10};
    ASSERT_LT(outside.x, w.x0);
    EXPECT_EQ(s.frame(pressed(outside, {outside.x + 40, outside.y}, true)), changed::nothing);
    EXPECT_FALSE(s.app.preview.crop_drag);
    EXPECT_EQ(s.app.prefs.frame_variants[s.variant].crop, framing::CropBox{});
}

TEST(TextDrag, TheBoxMovesWithoutARebuildAndItsReleaseRebuildsWithoutSaving) {
    Surface s(true);
    const og::Point p0 = centre(s.text());
    const float x0 = s.app.text.texts[0].x;
    // No dirty column here, since the flag has to stay false through all the steps.
    struct Step {
        const char* what;
        overlays::Pointer pointer;
        Change want;
        bool dragging, rebuilt;
    };
    const std::vector<Step> steps{
        {"press on the box", pressed(p0, {p0.x + 5, p0.y + 30}, true), changed::drag, true, false},
        {"move", pressed(p0, {p0.x + 40, p0.y + 60}, false), changed::drag, true, false},
        {"release", resting({p0.x + 40, p0.y + 60}), changed::outputs | changed::preview, false, true},
    };
    for (const Step& step : steps) {
        EXPECT_EQ(s.frame(step.pointer), step.want) << step.what;
        EXPECT_EQ(s.app.text.text_drag.has_value(), step.dragging) << step.what;
        EXPECT_EQ(s.rebuilt(), step.rebuilt) << step.what;
        EXPECT_FALSE(s.app.config_dirty) << step.what << ": text boxes are not saved settings";
    }
    EXPECT_EQ(s.app.text.selected_text, std::optional<std::size_t>(0));
    // The move counts from the press, not from the previous frame: 40 points of 640 add 0.0625,
    // and the 5 points of the first step are not added on top.
    EXPECT_NEAR(s.app.text.texts[0].x, x0 + 40.0f / 640, 1e-4);
    EXPECT_FALSE(s.app.preview.crop_drag) << "the box over the wire took the press";
    EXPECT_EQ(s.app.prefs.frame_variants[s.variant].crop, framing::CropBox{});
}

TEST(TextDrag, TheSelectedBoxsRightGripResizes) {
    Surface s(true);
    // Grips belong to the selected box, so without this the press would not find one.
    s.app.text.selected_text = 0;
    const og::Rect r = s.text();
    // Three points right of the edge at mid-height, within the 8-point reach of the right-side
    // grip.
    const og::Point grip{r.x1 + 3, (r.y0 + r.y1) / 2};
    const float w0 = s.app.text.texts[0].w;
    const float x0 = s.app.text.texts[0].x;
    // Press and move in one frame: 64 points of 640 widen the box by 0.1. The resting frame after
    // it is needed for the rebuild.
    s.frame(pressed(grip, {grip.x + 64, grip.y}, true));
    s.frame(resting({grip.x + 64, grip.y}));
    EXPECT_NEAR(s.app.text.texts[0].w, w0 + 0.1f, 1e-4);
    EXPECT_FLOAT_EQ(s.app.text.texts[0].x, x0) << "the left edge stays";
    EXPECT_TRUE(s.rebuilt());
}

TEST(WheelZoom, OnlyOverAWireWithNoBoxInTheWayAndOnlyAWholeStep) {
    struct Case {
        const char* what;
        bool over_text;
        float wheel;
        bool zooms;
    };
    const std::vector<Case> cases{
        {"a wheel notch over the wire", false, 100, true},
        {"too small a step", false, 0.4f, false},
        {"over a text box in the wire", true, 100, false},
    };
    for (const Case& c : cases) {
        // A fresh surface for each case, so the zoom starts at 1 and the stale job is back in
        // place. The text box is there in all of them; the first two cases point below it.
        Surface s(true);
        const og::Rect w = s.wire();
        const og::Point at = c.over_text ? centre(s.text()) : og::Point{(w.x0 + w.x1) / 2, w.y1 - 20};
        const Change change = s.frame(resting(at, c.wheel));
        const float zoom = s.app.prefs.frame_variants[s.variant].crop.zoom;
        if (c.zooms) {
            EXPECT_EQ(change, changed::saved_outputs | changed::preview) << c.what;
            // 100 x 0.0015 takes 0.15 off, which leaves a zoom of 0.85: wheeling up makes the crop
            // smaller.
            EXPECT_FLOAT_EQ(zoom, 1 - 0.0015f * 100) << c.what;
        } else {
            EXPECT_FALSE(change.outputs || change.settings) << c.what;
            EXPECT_FLOAT_EQ(zoom, 1) << c.what;
        }
        EXPECT_EQ(s.rebuilt(), c.zooms) << c.what;
        EXPECT_EQ(s.app.config_dirty, c.zooms) << c.what;
    }
}

TEST(Surface, AudioOutputOffersOnlyTheMenuWithNoBox) {
    Surface s(true);
    s.app.encode.container = CONTAINERS.index_of("mp3");
    const og::Point on_text = centre(s.text());
    // Wheel and right click arrive together over a text box inside the wire, so a zoom or a box
    // menu would show up as well if the audio container did not rule them out.
    overlays::Pointer p = resting(on_text, 100);
    p.right_clicked = true;
    const auto intents = overlays::read(overlays::view(s.app, picture, p), p);
    ASSERT_EQ(intents.size(), 1u);
    const auto* menu = std::get_if<overlays::OpenMenu>(&intents[0]);
    ASSERT_NE(menu, nullptr);
    EXPECT_FALSE(menu->text);
    // The menu's place is a fraction of the picture, not a point on the screen.
    EXPECT_FLOAT_EQ(menu->at[0], on_text.x / 640);
    EXPECT_TRUE(s.frame(pressed(on_text, {on_text.x + 30, on_text.y}, true)) == changed::nothing);
    EXPECT_FALSE(s.app.text.text_drag);
    EXPECT_FALSE(s.app.preview.crop_drag);
}

TEST(Surface, ClicksSelectAndADoubleClickFocusesTheBoxsText) {
    Surface s(true);
    const og::Point on_text = centre(s.text());
    overlays::Pointer click = resting(on_text);
    click.clicked = true;
    s.frame(click);
    EXPECT_EQ(s.app.text.selected_text, std::optional<std::size_t>(0));
    EXPECT_FALSE(s.app.text.focus_text);
    // Copied from the click, so the frame carries both flags, and the box is already selected from
    // the frame before.
    overlays::Pointer twice = click;
    twice.double_clicked = true;
    s.frame(twice);
    EXPECT_TRUE(s.app.text.focus_text);
    // Bottom left: left of the wire, which starts at x 140, and well below the text box, so the
    // click lands on bare picture and clears the selection.
    overlays::Pointer elsewhere = resting({5, 350});
    elsewhere.clicked = true;
    s.frame(elsewhere);
    EXPECT_FALSE(s.app.text.selected_text);
    EXPECT_FALSE(s.rebuilt()) << "selecting rebuilds nothing";
}

}  // namespace
