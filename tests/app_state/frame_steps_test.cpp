// The update loop's own steps: the run's wake-up cadence, the black-bar
// measurement kept in step with the file and IN/OUT, overlay fonts
// registered once per face, and the scrub request that ends each frame.
#include <algorithm>
#include <chrono>
#include <memory>
#include <thread>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "app/ops/frame_steps.hpp"
#include "app/ops/run_events.hpp"
#include "engine/fonts/fonts.hpp"
#include "test_support.hpp"

namespace {

using namespace std::chrono_literals;
using app::BarsCheck;
using app::ScrubTarget;
using app::VideoEditorApp;
using testing_support::FakeContext;

// ---- Run events ----

struct HandRun {
    // Held here so that the channel stays open while the test runs and the test alone decides when
    // an event arrives.
    std::optional<channel::Sender<runner::RunEvent>> events;
    HandRun(VideoEditorApp& app) {
        auto [tx, rx] = channel::make<runner::RunEvent>();
        events.emplace(std::move(tx));
        app.queue.run.emplace(std::move(rx), std::make_shared<runner::RunShared>());
    }
};

// Three drains show the cadence: an empty channel asks for a wake-up in 200 ms, two queued events
// for one in 120 ms, and the next empty drain for 200 ms again. Had the second drain taken only
// one event, the third would still have found the other and asked for 120 ms.
TEST(DrainRunEvents, WakesAfter200MsWithoutEventsAnd120MsAfterSome) {
    auto context = std::make_shared<FakeContext>();
    VideoEditorApp app;
    app.ctx = context;
    HandRun run(app);
    app::ops::drain_run_events(app);
    EXPECT_EQ(context->delayed_repaints, 1);
    EXPECT_EQ(context->last_delay_ns, std::chrono::nanoseconds(200ms).count());
    run.events->send(runner::RunEvent{runner::RunEvent::Started{0}});
    run.events->send(runner::RunEvent{runner::RunEvent::Started{1}});
    app::ops::drain_run_events(app);
    EXPECT_EQ(context->delayed_repaints, 2);
    EXPECT_EQ(context->last_delay_ns, std::chrono::nanoseconds(120ms).count());
    // Both were taken in that one frame.
    app::ops::drain_run_events(app);
    EXPECT_EQ(context->last_delay_ns, std::chrono::nanoseconds(200ms).count());
}

TEST(DrainRunEvents, NoRunAsksForNothing) {
    auto context = std::make_shared<FakeContext>();
    VideoEditorApp app;
    app.ctx = context;
    app::ops::drain_run_events(app);
    EXPECT_EQ(context->delayed_repaints, 0);
}

// ---- Black bars ----

MediaInfo probed(const char* name) {
    // A file that cannot be probed records a failure and gives an empty MediaInfo, so callers
    // never read a value out of a failed result.
    auto info = MediaInfo::probe(testing_support::media(name), std::nullopt);
    if (!info) ADD_FAILURE() << info.error();
    return info ? info.value() : MediaInfo{};
}

// An app with a file open from 0 to its end, and frame sizes of which the
// last trims bars when `trims` is set.
std::unique_ptr<VideoEditorApp> with_file(bool trims) {
    auto app = std::make_unique<VideoEditorApp>();
    app->session.media = probed("letterbox.mp4");  // 320x180 picture inside 320x240
    app->session.out_secs = app->session.media->duration;
    app->prefs.frame_variants = framing::default_frame_variants();
    app->prefs.frame_variants.back().trim_bars = trims;
    return app;
}

// Stamps the result with the file, IN and OUT the app has now, so it counts as up to date until a
// test changes one of the three.
BarsCheck finished(const VideoEditorApp& app, bars::Outcome result) {
    return BarsCheck{BarsCheck::Finished{std::move(result)}, app.session.media->path, app.session.in_secs,
                     app.session.out_secs};
}

// Deliberately not what letterbox.mp4 measures to (320x180 at 0,30), so a carried result can be
// told from a fresh one.
const bars::Outcome content = bars::Rect{300, 160, 10, 10};

TEST(KeepBarsInStep, NoFileDropsTheMeasurement) {
    auto app = with_file(true);
    app->outputs.bars.emplace(finished(*app, content));
    app->session.media.reset();
    app::ops::keep_bars_in_step(*app);
    EXPECT_FALSE(app->outputs.bars);
}

// Moving IN to 1 makes the stored result out of date, yet it keeps its state and its in_secs of 0,
// because no frame size asks for trimmed bars.
TEST(KeepBarsInStep, WithoutASizeThatTrimsBarsNothingStartsAndTheOldResultStays) {
    auto app = with_file(false);
    app::ops::keep_bars_in_step(*app);
    EXPECT_FALSE(app->outputs.bars);
    app->outputs.bars.emplace(finished(*app, content));
    app->session.in_secs = 1;
    app::ops::keep_bars_in_step(*app);
    ASSERT_TRUE(app->outputs.bars);
    EXPECT_TRUE(std::holds_alternative<BarsCheck::Finished>(app->outputs.bars->state));
    EXPECT_EQ(app->outputs.bars->in_secs, 0);
}

TEST(KeepBarsInStep, DraggingAMarkerWaitsAndTheReleaseMeasuresCarryingTheLastResult) {
    auto app = with_file(true);
    app->outputs.bars.emplace(finished(*app, content));
    // IN must move before the loop: the result is then stale from the start, and only the marker
    // being dragged holds the new measurement back.
    app->session.in_secs = 1;
    for (auto target : {ScrubTarget::In, ScrubTarget::Out}) {
        app->preview.scrub_target = target;
        app::ops::keep_bars_in_step(*app);
        EXPECT_TRUE(std::holds_alternative<BarsCheck::Finished>(app->outputs.bars->state));
    }
    // Any target other than the two markers counts as the release; the same step then starts
    // measuring.
    app->preview.scrub_target = ScrubTarget::Hover;
    app::ops::keep_bars_in_step(*app);
    auto* measuring = std::get_if<BarsCheck::Measuring>(&app->outputs.bars->state);
    ASSERT_NE(measuring, nullptr);
    // While the new measurement runs, the last result for the same file stays available in
    // `previous`.
    EXPECT_EQ(measuring->previous, content);
    EXPECT_EQ(app->outputs.bars->in_secs, 1);
    // The result arrives on a later frame (hang guard only).
    auto give_up = std::chrono::steady_clock::now() + 60s;
    // Each call stands for one frame and picks up the result once it is there. The sleep leaves
    // time for the measurement to go on in between.
    while (std::holds_alternative<BarsCheck::Measuring>(app->outputs.bars->state) &&
           std::chrono::steady_clock::now() < give_up) {
        std::this_thread::sleep_for(5ms);
        app::ops::keep_bars_in_step(*app);
    }
    auto* done = std::get_if<BarsCheck::Finished>(&app->outputs.bars->state);
    ASSERT_NE(done, nullptr);
    // The picture is 180 high in a frame of 240, so it starts at (240 - 180) / 2 = 30 from the top
    // and fills the full width of 320.
    EXPECT_EQ(done->result, (bars::Outcome{bars::Rect{320, 180, 0, 30}}));
    // Unchanged IN and OUT start nothing more.
    app::ops::keep_bars_in_step(*app);
    EXPECT_TRUE(std::holds_alternative<BarsCheck::Finished>(app->outputs.bars->state));
}

TEST(KeepBarsInStep, AnotherFileDropsTheOldMeasurementAndMeasuresTheNewOneInTheSameStep) {
    auto app = with_file(true);
    app->outputs.bars.emplace(finished(*app, content));
    // Only the path differs; IN and OUT still match, so the file alone must be enough to discard
    // the result.
    app->outputs.bars->path = "another.mp4";
    app::ops::keep_bars_in_step(*app);
    ASSERT_TRUE(app->outputs.bars);
    EXPECT_EQ(app->outputs.bars->path, app->session.media->path);
    auto* measuring = std::get_if<BarsCheck::Measuring>(&app->outputs.bars->state);
    ASSERT_NE(measuring, nullptr);
    EXPECT_FALSE(measuring->previous) << "another file's result is not carried";
}

// ---- Overlay fonts ----

const Typeface& face(const char* path) {
    // The reference is used after `loaded` is gone, so it relies on the typeface being owned
    // elsewhere for as long as the test needs it.
    auto loaded = fonts::load(path);
    if (!loaded) ADD_FAILURE() << loaded.error();
    return *loaded.value();
}

TextBox box_in(const Typeface& typeface) { return TextBox::new_at(0.5f, 0.5f, 16.0f / 9.0f, typeface); }

// The repaint count stands for installs. Two boxes in one face give one font and one install, a
// repeated call adds none, and a box in a second face brings the count to 2 with both faces
// present.
TEST(RegisterOverlayFonts, EachFaceOnceAndOneInstallPerFrameThatAddsOne) {
    auto context = std::make_shared<FakeContext>();
    VideoEditorApp app;
    app.ctx = context;
    const Typeface& sans = face("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");
    const Typeface& mono = face("/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf");
    app.text.texts = {box_in(sans), box_in(sans)};
    app::ops::register_overlay_fonts(app);
    EXPECT_EQ(app.text.ui_fonts.size(), 1u);
    EXPECT_EQ(context->repaints, 1);
    auto fonts = context->fonts();
    ASSERT_TRUE(fonts);
    EXPECT_THAT(fonts->families.at(sans.key()), testing::ElementsAre(sans.key()));
    // Compares addresses, not contents: an equal copy of the font data would fail here.
    EXPECT_EQ(fonts->font_data.at(sans.key()).bytes.get(), &sans.data) << "the bytes are referenced, not copied";
    EXPECT_TRUE(fonts->families.count(ports::proportional_family));

    app::ops::register_overlay_fonts(app);
    EXPECT_EQ(context->repaints, 1) << "nothing new, nothing installed";

    app.text.texts.push_back(box_in(mono));
    app::ops::register_overlay_fonts(app);
    EXPECT_EQ(app.text.ui_fonts.size(), 2u);
    EXPECT_EQ(context->repaints, 2);
    EXPECT_TRUE(context->fonts()->families.count(sans.key())) << "a face stays registered";
    EXPECT_TRUE(context->fonts()->families.count(mono.key()));
}

constexpr const char* droid_path = "/usr/share/fonts/truetype/droid/DroidSansFallbackFull.ttf";
constexpr const char* symbola_path = "/usr/share/fonts/truetype/ancient-scripts/Symbola_hint.ttf";
constexpr const char* dejavu_path = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

TextBox box_with(const Typeface& typeface, const char* text) {
    TextBox box = box_in(typeface);
    box.text = text;
    return box;
}

// Printable ASCII the face has, and the extras.
std::vector<char32_t> ascii_and(const Typeface& typeface, std::u32string extra) {
    // The space is put in without asking the face, as the expected lists have it even for a face
    // without Latin letters. The loop covers 0x21 to 0x7E, and glyph 0 means that the face lacks
    // the character.
    std::vector<char32_t> glyphs{U' '};
    for (char32_t c = 0x21; c < 0x7F; ++c)
        if (typeface.glyph(c)) glyphs.push_back(c);
    glyphs.insert(glyphs.end(), extra.begin(), extra.end());
    // The vectors are compared element by element, so the extras have to be sorted in among the
    // ASCII characters by code point.
    std::sort(glyphs.begin(), glyphs.end());
    return glyphs;
}

// The expected lists are in code point order and free of duplicates. For "Tokyo 東京" the droid face
// gives the space, 京 (U+4EAC) and 東 (U+6771), with the Latin letters dropped.
TEST(OverlayGlyphs, TheTextsCharactersInTheirOwnFaceThatItHas) {
    const Typeface& droid = face(droid_path);  // CJK, not a single Latin letter
    const Typeface& dejavu = face(dejavu_path);
    const Typeface& symbola = face(symbola_path);
    // The droid rows expect no ASCII beyond the space. With a font file that does have Latin
    // letters they would fail for the wrong reason, so the test stops here first.
    ASSERT_EQ(droid.glyph(U'A'), 0u);
    struct Case {
        const char* name;
        const Typeface& face;
        std::vector<TextBox> texts;
        std::vector<char32_t> expected;
    };
    const Case cases[] = {
        {"a face without Latin letters", droid, {box_with(droid, "日本")}, {U' ', U'日', U'本'}},
        {"letters the face lacks are left out", droid, {box_with(droid, "Tokyo 東京")}, {U' ', U'京', U'東'}},
        {"a character used twice is baked once", droid, {box_with(droid, "本本"), box_with(droid, "本")}, {U' ', U'本'}},
        {"only boxes set in this face count", droid, {box_with(dejavu, "Жук 日"), box_with(droid, "本")}, {U' ', U'本'}},
        {"Greek and Cyrillic past the letters", dejavu, {box_with(dejavu, "Ωμέγα Жук")},
         ascii_and(dejavu, U"Ωέαγμ" U"Жку")},
        {"an astral character", symbola, {box_with(symbola, "🎬")}, ascii_and(symbola, U"🎬")},
        {"no box: the space and ASCII only", dejavu, {}, ascii_and(dejavu, U"")},
    };
    for (const Case& c : cases)
        EXPECT_EQ(app::ops::overlay_glyphs(c.face, c.texts), c.expected) << c.name;
}

// The set of baked characters only grows: it gains a character when a text first uses one the face
// has, and deleting text takes nothing out. Without that, each deletion and retyping would install
// the fonts again.
TEST(RegisterOverlayFonts, BakesANewCharacterOnceAndNotEveryKeystroke) {
    auto context = std::make_shared<FakeContext>();
    VideoEditorApp app;
    app.ctx = context;
    const Typeface& droid = face(droid_path);
    app.text.texts = {box_with(droid, "日")};
    app::ops::register_overlay_fonts(app);
    ASSERT_EQ(context->repaints, 1);
    // Asks the context anew on each call, so it shows the latest install and not the one from the
    // first bake.
    const auto baked = [&] { return context->fonts()->font_data.at(droid.key()).glyphs; };
    EXPECT_EQ(baked(), (std::vector<char32_t>{U' ', U'日'}));

    struct Step {
        const char* text;
        // A running total that includes the install made before the steps, which is why the first
        // step expects 1 and not 0.
        int installs;  // after this step
    };
    const Step steps[] = {
        {"日", 1},        // nothing new
        {"日本", 2},      // a character not baked yet
        {"日本 日本", 2}, // typing baked characters again
        {"日", 2},        // deleting keeps what was baked
        {"日本", 2},      // so retyping bakes nothing
        {"日本abc", 2},   // letters the face lacks never ask for a bake
        {"日本abc", 2},
    };
    for (const Step& step : steps) {
        // Replaces the text of the same box, as typing does, so characters from earlier steps are
        // no longer in any box.
        app.text.texts[0].text = step.text;
        app::ops::register_overlay_fonts(app);
        EXPECT_EQ(context->repaints, step.installs) << step.text;
    }
    // The letters a, b and c are absent, since the droid face has no glyphs for them.
    EXPECT_EQ(baked(), (std::vector<char32_t>{U' ', U'日', U'本'}));
}

// ---- Scrub request ----

struct ScrubCase {
    const char* name;
    ScrubTarget target;
    std::optional<double> pending_still;
    std::optional<double> hover;
    // Empty means that the request from the last frame has to be cleared.
    std::optional<double> expected_target;
    // Set only for a pending still, where it is the time the player shows.
    std::optional<double> expected_anchor;
};

TEST(SendScrubRequest, OneRequestByTarget) {
    const ScrubCase cases[] = {
        {"in marker dragged", ScrubTarget::In, 1.5, 2.5, 0.5, std::nullopt},
        {"out marker dragged", ScrubTarget::Out, std::nullopt, 2.5, 2.0, std::nullopt},
        {"playhead dragged", ScrubTarget::Playhead, std::nullopt, std::nullopt, 1.25, std::nullopt},
        {"pending still before hover", ScrubTarget::Hover, 1.5, 2.5, 1.5, 1.0},
        {"hovered time", ScrubTarget::Hover, std::nullopt, 2.5, 2.5, std::nullopt},
        {"nothing: idle", ScrubTarget::Hover, std::nullopt, std::nullopt, std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        VideoEditorApp app;
        app.ctx = std::make_shared<FakeContext>();  // the decode thread wakes the interface
        // No program exists at this path, so no frame is ever decoded; the test looks only at the
        // request's fields.
        app.prefs.ffmpeg_path = "/nonexistent/ffmpeg";
        app.preview.scrub.set_ffmpeg_path("/nonexistent/ffmpeg");
        app.preview.scrub.set_media(testing_support::media("multi.mkv"), 320, 180, 3, 25, 0);
        // No row expects 0.75, so a request left over from the last frame shows up as a failure,
        // above all in the idle row.
        app.preview.scrub.target = 0.75;  // last frame's request
        // IN, OUT, position and shown time all differ, so each expected number points to exactly
        // one source: 0.5, 2.0, 1.25 and 1.0.
        app.session.in_secs = 0.5;
        app.session.out_secs = 2.0;
        app.preview.player.position = 1.25;
        app.preview.player.shown_time = 1.0;
        app.preview.scrub_target = c.target;
        app.preview.pending_still = c.pending_still;
        app.preview.hover_time = c.hover;
        app::ops::send_scrub_request(app);
        EXPECT_EQ(app.preview.scrub.target, c.expected_target) << c.name;
        EXPECT_EQ(app.preview.scrub.anchor, c.expected_anchor) << c.name;
    }
}

}  // namespace
