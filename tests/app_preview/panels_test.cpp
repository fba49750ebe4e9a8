// The preview section's and the timeline's state changes, on the fake
// interface context: picture height, the stand-in choice, transport texts,
// Set IN, marker drags, typed times and the strip grip.
#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "app/ops/edit.hpp"
#include "app/ops/seek.hpp"
#include "app/panels/preview_panel.hpp"
#include "app/panels/timeline.hpp"
#include "editor.hpp"

namespace {

using namespace app;
namespace preview_panel = app::panels::preview_panel;
namespace timeline_panel = app::panels::timeline;
namespace layout = app::panels::timeline_layout;

// An opened file without a file behind it. Session, player and scrub are given the same duration,
// and the latter two the same 25 frames a second and start at 0, because the tests compare times
// across them. IN and OUT span the whole file and the view shows all of it, so the timeline starts
// out not zoomed.
struct Opened : app_testing::Editor {
    explicit Opened(double duration = 60) {
        MediaInfo info;
        info.path = "/nonexistent/clip.mp4";
        info.duration = duration;
        info.width = 1920;
        info.height = 1080;
        app.session.media = info;
        app.session.in_secs = 0;
        app.session.out_secs = duration;
        app.preview.player.load(640, 360, duration, 25, 0);
        app.preview.scrub.set_media(info.path, 1920, 1080, duration, 25, 0);
        app.view = TimelineView{0, duration};
    }
};

// The base is the smaller of w / aspect and a limit, which is 0.55 x avail held between 120 and
// 400. With 800 available that gives 440, cut to 400; with 10 it gives 5.5, raised to 120. The
// height then starts from the base and follows the room.
TEST(PictureHeight, GrowsIntoTheRoomByAllOrTwoThirdsUpToTheCap) {
    constexpr float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        float w, avail, aspect, room;
        bool jobs;
        float base, h;
    };
    // The two-thirds share applies to growth alone: with jobs, a room of 300 over a base of 165
    // gives 165 + 90 = 255, while a room of 250 under a base of 360 is taken as it is.
    const std::vector<Case> cases{
        // 640 wide at 16:9: base 360 (limit 400 from 0.55 x 800); no figure yet draws the base.
        {640, 800, 16.f / 9, nan, false, 360, 360},
        // Less room than the base: the picture shrinks to it, down to 120.
        {640, 800, 16.f / 9, 250, true, 360, 250},
        {640, 800, 16.f / 9, 0, false, 360, 120},
        {640, 800, 16.f / 9, -80, true, 360, 120},
        // A base under 120 is its own least.
        {160, 800, 16.f / 9, 0, false, 90, 90},
        // Narrow limit: 0.55 x 300 = 165; room 300 without jobs grows to the cap 360.
        {640, 300, 16.f / 9, 300, false, 165, 300},
        // With jobs: two thirds of the extra room.
        {640, 300, 16.f / 9, 300, true, 165, 165 + 135 * 2.f / 3},
        // A very wide window: never over the cap w / max(A, 16/9)... here the limit.
        {4000, 800, 16.f / 9, 5000, false, 400, 2250},
        // Unknown aspect counts as 16:9; a tiny area keeps the 120 floor.
        {640, 10, 0, 0, false, 120, 120},
        // A tall picture: the cap uses 16/9, base w / A.
        {300, 2000, 9.f / 16, nan, false, 400, 400},
    };
    for (const auto& c : cases) {
        const auto h = preview_panel::picture_height(c.w, c.avail, c.aspect, c.room, c.jobs);
        EXPECT_FLOAT_EQ(h.base, c.base) << c.w << " " << c.avail;
        EXPECT_FLOAT_EQ(h.h, c.h) << c.w << " " << c.avail;
    }
}

// The first figure of a candidate is what counts against it, and the lower one wins. A thumbnail
// arrives with its handicap already added, as 0.1 s away becomes 2.1, so the comparison itself
// knows nothing of exact or coarse.
TEST(StandIn, TheNearerPictureWinsAndATieGoesToTheScrubFrame) {
    auto tex = [](int n) { return std::make_shared<testing_support::FakeTexture>(std::to_string(n), ports::Image{}); };
    const auto scrub = tex(1), thumb = tex(2);
    using preview_panel::Candidate;
    // An exact scrub frame 0.3 s away beats a coarse thumbnail 0.1 s away (0.3 < 2.1).
    EXPECT_EQ(preview_panel::better(Candidate{0.3, scrub}, Candidate{2.1, thumb})->texture, scrub);
    EXPECT_EQ(preview_panel::better(Candidate{2.5, scrub}, Candidate{2.1, thumb})->texture, thumb);
    // On equal figures the first argument is kept, so the order in which the caller passes the two
    // matters.
    EXPECT_EQ(preview_panel::better(Candidate{1.0, scrub}, Candidate{1.0, thumb})->texture, scrub);
    // A lone candidate is taken however far off it is.
    EXPECT_EQ(preview_panel::better(std::nullopt, Candidate{9, thumb})->texture, thumb);
    EXPECT_FALSE(preview_panel::better(std::nullopt, std::nullopt));
}

TEST(Transport, TextsFollowTheStateAndSetInStaysBeforeOut) {
    app_testing::Editor empty;
    const auto none = preview_panel::view(empty.app);
    EXPECT_FALSE(none.has_media);
    EXPECT_EQ(none.placeholder, "Open a video, or drop one onto the window");

    Opened e;
    // One hour, two minutes and 3.4567 seconds: the text rounds to milliseconds, giving .457 where
    // cutting off would give .456.
    e.app.preview.player.position = 3723.4567;
    e.app.preview.player.duration = 7200;
    auto v = preview_panel::view(e.app);
    EXPECT_EQ(v.play_label, "\u23f5 Play");
    EXPECT_EQ(v.time_text, "01:02:03.457  /  02:00:00.000");
    EXPECT_EQ(v.placeholder, "Press Play or click the timeline to preview");
    // A still being awaited changes the placeholder from the invitation to play to the loading
    // text.
    e.app.preview.pending_still = 1.0;
    EXPECT_EQ(preview_panel::view(e.app).placeholder, "Loading preview\u2026");

    struct Case {
        double position, out, want;
    };
    // At 40 with OUT at 30, IN stops one millisecond short, at 29.999, so the selection never
    // becomes empty; a position before the start counts as 0.
    for (const Case& c : std::vector<Case>{{10, 30, 10}, {40, 30, 29.999}, {-5, 30, 0}}) {
        e.app.preview.player.position = c.position;
        e.app.session.out_secs = c.out;
        EXPECT_EQ(preview_panel::apply(e.app, preview_panel::SetIn{}), changed::outputs | changed::preview)
            << "IN rebuilds the jobs and is not saved";
        EXPECT_DOUBLE_EQ(e.app.session.in_secs, c.want) << c.position;
    }
    // Set IN rewrites the text field too; this is the text of the last case, where -5 became 0.
    EXPECT_EQ(e.app.session.in_text, "00:00:00.000");
}

TEST(Transport, StopWithInBeyondTheEndParksAtTheDuration) {
    Opened e(20);
    // Both ends lie past the 20 seconds of the file, so parking at IN unclamped would leave the
    // player where there is no frame. Position, awaited still and scrub target must all land on
    // the same 20.
    e.app.session.in_secs = 50;
    e.app.session.out_secs = 60;
    e.app.preview.player.position = 5;
    preview_panel::apply(e.app, preview_panel::Stop{});
    EXPECT_DOUBLE_EQ(e.app.preview.player.position, 20);
    EXPECT_EQ(e.app.preview.pending_still, std::optional<double>(20));
    EXPECT_EQ(e.app.preview.player.state, player::PlayState::Idle);
    EXPECT_EQ(e.app.preview.scrub.target, std::optional<double>(20));
}

// One intent along the one path of an edit: applied, then settled.
Change edit(VideoEditorApp& app, const timeline_panel::Intent& intent) {
    // Tests that look at settled state, such as the dirty flag, come through here. Those that call
    // timeline_panel::apply directly read the Change it returns, before ops::apply_intents acts on
    // it.
    return ops::apply_intents(app, std::vector<timeline_panel::Intent>{intent}, timeline_panel::apply);
}

TEST(Seek, ParksAwaitsTheStillAndAnchorsOnlyAtAFrameOnScreen) {
    auto tex = std::make_shared<testing_support::FakeTexture>("shown", ports::Image{});
    // `want` is checked in three places, as the player, the awaited still and the scrub have to
    // agree on the clamped time: 99 becomes 60 and NaN becomes 0.
    struct Case {
        const char* what;
        bool shown;
        double t, want;
    };
    const std::vector<Case> cases{
        {"nothing on screen", false, 12.5, 12.5},
        {"a still on screen", true, 12.5, 12.5},
        {"past the end", true, 99, 60},
        {"NaN", false, std::numeric_limits<double>::quiet_NaN(), 0},
    };
    for (const Case& c : cases) {
        Opened e(60);
        // The still was taken at 3.0, and that time, not the one sought, is what the anchor must
        // hold. Without a picture on screen there is no anchor.
        if (c.shown) e.app.preview.player.show_still(tex, 3.0);
        ops::seek(e.app, c.t);
        EXPECT_DOUBLE_EQ(e.app.preview.player.position, c.want) << c.what;
        EXPECT_EQ(e.app.preview.pending_still, std::optional<double>(c.want)) << c.what;
        EXPECT_EQ(e.app.preview.scrub.target, std::optional<double>(c.want)) << c.what;
        EXPECT_EQ(e.app.preview.scrub.anchor, c.shown ? std::optional<double>(3.0) : std::nullopt) << c.what;
    }
}

// Holds a copy of the view, so it has to be made anew after a zoom or scroll; an old one would
// turn points into times of the former view. With the whole 60 seconds shown, 10 points are one
// second.
layout::Geometry geometry(const VideoEditorApp& app) {
    layout::Geometry g;
    g.left = 0;
    g.top = 0;
    g.width = 600;
    g.strip = 46;
    g.view = app.view;
    return g;
}

TEST(TimelineDrag, MarkersStopAtEachOtherAndTheEndsAndRewriteBothTexts) {
    Opened e(60);  // 10 points a second over 600 points
    e.app.session.in_secs = 10;
    e.app.session.out_secs = 30;
    e.app.session.in_text = "typed";
    auto& a = e.app;
    struct Step {
        float press, to;
        ScrubTarget grabbed;
        double in, out;
    };
    // The steps build on each other. The first grabs IN at x 100 one point off and drags it to
    // 49.9 s, past OUT. That leaves IN at x 299.99 and OUT at 300, so a press at 301 is nearer to
    // OUT by a hundredth of a point. The press at 250 is out of reach of both and moves neither
    // marker.
    const std::vector<Step> steps{
        {101, 500, ScrubTarget::In, 29.999, 30},   // IN past OUT stops 1 ms before it
        {301, -50, ScrubTarget::Out, 29.999, 30},  // the nearer OUT cannot pass IN
        {250, 900, ScrubTarget::Hover, 29.999, 30},
    };
    for (const auto& s : steps) {
        timeline_panel::apply(a, timeline_panel::Press{s.press, geometry(a)});
        EXPECT_EQ(a.preview.scrub_target, s.grabbed) << s.press;
        timeline_panel::apply(a, timeline_panel::DragTo{s.to, geometry(a), 1.0 / 60});
        const Change r = timeline_panel::apply(a, timeline_panel::Release{});
        // Holds for the third step too: a release reports outputs even when no marker was grabbed.
        EXPECT_TRUE(r.outputs && !r.dragging) << "the release rebuilds the jobs";
        EXPECT_EQ(a.preview.scrub_target, ScrubTarget::Hover);
        EXPECT_NEAR(a.session.in_secs, s.in, 1e-9) << s.press;
        EXPECT_NEAR(a.session.out_secs, s.out, 1e-9) << s.press;
    }
    // The "typed" text from the start is gone: a drag writes both fields from the times.
    EXPECT_EQ(a.session.in_text, "00:00:29.999");
    EXPECT_EQ(a.session.out_text, "00:00:30.000");
    // OUT never passes the duration.
    a.session.in_secs = 0;
    // IN has just been moved to 0, so OUT is the one marker near x 300. The drag to 2000 points
    // would be 200 s and is cut to the duration.
    timeline_panel::apply(a, timeline_panel::Press{300, geometry(a)});
    ASSERT_EQ(a.preview.scrub_target, ScrubTarget::Out);
    timeline_panel::apply(a, timeline_panel::DragTo{2000, geometry(a), 1.0 / 60});
    EXPECT_DOUBLE_EQ(a.session.out_secs, 60);
    EXPECT_FALSE(a.config_dirty) << "IN and OUT are not settings";
}

TEST(TimelineDrag, MovesRebuildNothingAndTheReleaseRebuildsOnce) {
    Opened e(60);
    auto& a = e.app;
    a.session.in_secs = 10;
    a.session.out_secs = 30;
    OutputJob stale;
    stale.commands = {"stale"};
    a.outputs.jobs = {stale};
    // An empty list counts as rebuilt, and the check on it must come first because the second half
    // reads the first job.
    auto rebuilt = [&] { return a.outputs.jobs.empty() || a.outputs.jobs[0].commands != stale.commands; };
    struct Step {
        const char* what;
        std::vector<timeline_panel::Intent> frame;
        bool dragging, rebuilt;
        double in;
    };
    // The frames, with their geometries, are all built before the first one runs. That works
    // because the view does not move here: it shows the whole file and the elapsed time is 0. The
    // press is one point right of IN and that offset is kept, so x 150 gives 14.9 and x 200 gives
    // 19.9.
    const std::vector<Step> steps{
        {"press on IN and move", {timeline_panel::Press{101, geometry(a)}, timeline_panel::DragTo{150, geometry(a), 0}},
         true, false, 14.9},
        {"move on", {timeline_panel::DragTo{200, geometry(a), 0}}, true, false, 19.9},
        {"rest", {timeline_panel::DragTo{200, geometry(a), 0}}, true, false, 19.9},
        {"release", {timeline_panel::Release{}}, false, true, 19.9},
    };
    for (const Step& step : steps) {
        const Change change = ops::apply_intents(a, step.frame, timeline_panel::apply);
        EXPECT_EQ(change.dragging, step.dragging) << step.what;
        EXPECT_EQ(rebuilt(), step.rebuilt) << step.what;
        EXPECT_NEAR(a.session.in_secs, step.in, 1e-9) << step.what;
    }
    EXPECT_FALSE(a.config_dirty) << "IN is not a setting";
}

TEST(TimelineDrag, EdgeScrollOnlyWhileZoomedIn) {
    Opened e(60);
    auto& a = e.app;
    a.session.in_secs = 1;
    // Moves the playhead to x 500, away from IN at x 10, so that the press below can grab nothing
    // but IN.
    a.preview.player.position = 50;
    timeline_panel::apply(a, timeline_panel::Press{10, geometry(a)});
    ASSERT_EQ(a.preview.scrub_target, ScrubTarget::In);
    const int repaints = e.context->repaints;
    timeline_panel::apply(a, timeline_panel::DragTo{0, geometry(a), 0.05});
    EXPECT_EQ(e.context->repaints, repaints);
    EXPECT_EQ(a.view, (TimelineView{0, 60}));
    // Zoomed in while the grab goes on: 10 seconds starting at 20, so there is now something to
    // scroll to on the left.
    a.view = TimelineView{20, 10};
    const Change r = timeline_panel::apply(a, timeline_panel::DragTo{-24, geometry(a), 0.05});
    EXPECT_EQ(e.context->repaints, repaints + 1) << "edge scrolling asks for the next frame";
    EXPECT_EQ(r, changed::drag);
    // At 24 points past the edge the view moves two spans a second: 2 x 10 x 0.05 is one second,
    // from 20 to 19. IN is placed after the scroll and held at the edge, so it lands on 19 and not
    // on the old 20.
    EXPECT_NEAR(a.view.start, 20 - 2 * 10 * 0.05, 1e-9);
    EXPECT_NEAR(a.session.in_secs, 19, 1e-9) << "IN follows the left edge of the moved view";
}

TEST(TimelineDrag, GrabbingThePlayheadParksAndReleasingAsksForTheExactFrame) {
    Opened e(60);
    auto& a = e.app;
    a.session.in_secs = 0;
    a.session.out_secs = 60;
    a.preview.player.position = 20;  // x 200
    // A still is awaited beforehand so that the grab can be seen to drop it.
    a.preview.pending_still = 3.0;
    timeline_panel::apply(a, timeline_panel::Press{205, geometry(a)});
    ASSERT_EQ(a.preview.scrub_target, ScrubTarget::Playhead);
    EXPECT_FALSE(a.preview.pending_still);
    // The press was 5 points right of the playhead, so x 405 puts it at x 400, which is 40 s;
    // following the bare pointer would give 40.5.
    timeline_panel::apply(a, timeline_panel::DragTo{405, geometry(a), 1.0 / 60});
    EXPECT_NEAR(a.preview.player.position, 40, 1e-9) << "the grab offset is kept";
    timeline_panel::apply(a, timeline_panel::Release{});
    ASSERT_TRUE(a.preview.pending_still);
    EXPECT_NEAR(*a.preview.pending_still, 40, 1e-9);
    ASSERT_TRUE(a.preview.scrub.target);
    EXPECT_NEAR(*a.preview.scrub.target, 40, 1e-9);
}

TEST(TimelineTimes, TypedTimesApplyClampedAndStayAsTyped) {
    Opened e(100);
    auto& a = e.app;
    a.session.in_secs = 0;
    a.session.out_secs = 60;
    struct Case {
        const char* in;
        const char* out;
        double want_in, want_out;
        bool changed;
    };
    // The cases run on one session, so each starts from the times the last one left. Plain "90" is
    // read as seconds and stopped 1 ms before OUT; text that cannot be read leaves IN at 59.999;
    // OUT at 500 is cut to the 100 seconds of the file.
    const std::vector<Case> cases{
        {"90", "00:01:00.000", 59.999, 60, true},
        {"garbage", "00:01:00.000", 59.999, 60, false},
        {"00:00:10.000", "500", 10, 100, true},
        {"00:00:10.0004", "500", 10, 100, false},  // within half a millisecond: no change
    };
    for (const auto& c : cases) {
        a.session.in_text = c.in;
        a.session.out_text = c.out;
        const Change r = timeline_panel::apply(a, timeline_panel::ApplyTimes{});
        EXPECT_EQ(r.outputs, c.changed) << c.in;
        EXPECT_FALSE(r.settings) << "IN and OUT are not settings";
        EXPECT_NEAR(a.session.in_secs, c.want_in, 1e-9) << c.in;
        EXPECT_NEAR(a.session.out_secs, c.want_out, 1e-9) << c.in;
        // "90" stays in the field although IN became 59.999. This differs from a marker drag,
        // which rewrites the texts.
        EXPECT_EQ(a.session.in_text, c.in);
    }
}

TEST(TimelineGrip, StripHeightStaysWithinItsBoundsAndTheRoom) {
    Opened e;
    auto& a = e.app;
    struct Case {
        float room, bar_h, dy, want;
    };
    // The height is kept between 46 and 138, and the room lowers the upper bound but not the
    // lower: 46 + 200 gives 138 with plenty of room, 90 with a room of 90, and 46 with a room of
    // 20.
    const std::vector<Case> cases{
        {500, 46, 200, 138},
        {500, 100, -200, 46},
        {90, 46, 200, 90},
        {20, 46, 200, 46},  // no room: never under 46
        {std::numeric_limits<float>::infinity(), 60, 10, 70},
    };
    for (const auto& c : cases) {
        a.layout.bar_room = c.room;
        a.prefs.timeline_bar_h = c.bar_h;
        // Cleared for each case, so that the drag can be seen to leave the flag alone and the end
        // of the grip to set it.
        a.config_dirty = false;
        edit(a, timeline_panel::GripStart{});
        edit(a, timeline_panel::GripDrag{c.dy});
        EXPECT_FLOAT_EQ(a.prefs.timeline_bar_h, c.want) << c.room << " " << c.dy;
        EXPECT_FALSE(a.config_dirty);
        edit(a, timeline_panel::GripEnd{});
        EXPECT_TRUE(a.config_dirty);
        EXPECT_FALSE(a.layout.bar_drag_start);
    }
    edit(a, timeline_panel::GripReset{});
    EXPECT_FLOAT_EQ(a.prefs.timeline_bar_h, 46);
}

TEST(TimelineHeader, FitAndZoomReadoutAndSwitches) {
    Opened e(100);
    auto& a = e.app;
    EXPECT_FALSE(timeline_panel::view(a).zoomed);
    // Zooming by 2 halves the span and keeps second 25 in place, a quarter of the way in: 12.5 +
    // 50 / 4 is 25 again.
    timeline_panel::apply(a, timeline_panel::Zoom{25, 2});
    EXPECT_EQ(a.view, (TimelineView{12.5, 50}));
    const auto v = timeline_panel::view(a);
    EXPECT_TRUE(v.zoomed);
    EXPECT_EQ(v.zoom_text, "2.0\u00d7");
    timeline_panel::apply(a, timeline_panel::Fit{});
    EXPECT_EQ(a.view, (TimelineView{0, 100}));
    edit(a, timeline_panel::ShowFilmstrip{true});
    EXPECT_FALSE(a.config_dirty) << "the same value again is no change";
    edit(a, timeline_panel::ShowFilmstrip{false});
    EXPECT_TRUE(a.config_dirty);
    // Zooming in stops at 12 frames.
    for (int i = 0; i < 40; ++i) timeline_panel::apply(a, timeline_panel::Zoom{50, 2});
    EXPECT_NEAR(a.view.span, 12.0 / 25, 1e-9);
}

}  // namespace
