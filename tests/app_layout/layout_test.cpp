// The next frame's sizes: the left panel's range and growth, the central
// panel's feedback settling, shortcut intents and dropped files.
#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>

#include <gtest/gtest.h>

#include "app/shell/file_drop.hpp"
#include "base/time_code.hpp"
#include "app/panels/command_editor.hpp"
#include "app/panels/preview_panel.hpp"
#include "app/shell/layout.hpp"
#include "app/ops/seek.hpp"
#include "app/shell/shortcuts.hpp"
#include "engine/media/media.hpp"
#include "test_support.hpp"

namespace {

using app::LayoutFeedback;
using namespace app::shell;
constexpr float inf = std::numeric_limits<float>::infinity();
constexpr float nan = std::numeric_limits<float>::quiet_NaN();

TEST(LeftWidthRange, BoundsFollowStoredWidthHalfWindowAnd380) {
    struct Case {
        float stored, window, lower, upper;
    };
    for (const Case& c : {Case{220, 1440, 220, 380}, Case{300, 1440, 300, 380}, Case{500, 1440, 500, 500},
                          Case{500, 900, 450, 450}, Case{500, 300, 220, 380}, Case{100, 1440, 100, 380}}) {
        const WidthRange r = left_width_range(c.stored, c.window);
        EXPECT_FLOAT_EQ(r.lower, c.lower) << c.stored << " in " << c.window;
        EXPECT_FLOAT_EQ(r.upper, c.upper) << c.stored << " in " << c.window;
    }
    EXPECT_FLOAT_EQ(left_panel_width({220, 380}, 0), 280);  // before the toolkit has one
    EXPECT_FLOAT_EQ(left_panel_width({300, 380}, 250), 300);
    EXPECT_FLOAT_EQ(left_panel_width({220, 380}, 900), 380);
    EXPECT_FLOAT_EQ(left_panel_width({220, 380}, nan), 280);
}

TEST(GrowLeftPanel, OverflowSetsCeilingOfDrawnPlusOverflowOnce) {
    float stored = 220;
    EXPECT_TRUE(grow_left_panel(stored, 280, 30.2f));
    EXPECT_FLOAT_EQ(stored, 311);
    EXPECT_FALSE(grow_left_panel(stored, 311, 0.2f));  // fits within half a point
    EXPECT_FALSE(grow_left_panel(stored, 280, 30.2f));  // already wide enough
    EXPECT_FLOAT_EQ(stored, 311);
}

// A model of the sections that follow the carried figures exactly, as the
// real ones must: the strip draws at the computed height, the preview at its
// room, the editors share what is left.
struct Sections {
    float fixed_h;     // everything that does not flex
    float bar_h = 80;  // the chosen strip height
    int frames_until_still(LayoutFeedback& layout, float panel_h, int limit = 20) {
        int asked = 0, last_ask = -1;
        for (int frame = 0; frame < limit; ++frame) {
            const float strip = std::fmax(std::fmin(bar_h, layout.bar_room), 46.0f);
            const float preview = std::fmax(std::fmin(layout.preview_room * 0.6f, 600.0f), 0.0f);
            const float editors = std::fmax(layout.spare_h - preview - strip, 0.0f) * 0.4f;
            layout.filmstrip_h = strip;
            layout.preview_row_h = preview;
            layout.preview_base_h = 40;
            layout.editor_growth = editors;
            const float room = panel_h - fixed_h - strip - preview - editors;
            if (settle_layout(layout, room, bar_h)) {
                ++asked;
                last_ask = frame;
            }
        }
        (void)asked;
        return last_ask + 1;
    }
};

TEST(SettleLayout, RepaintsStopWithinAFewFramesAtEveryWindowSize) {
    for (float panel_h : {1200.0f - 60, 1000.0f - 60, 1440.0f - 60, 300.0f}) {
        LayoutFeedback layout;  // first frame: all 0, bar_room infinite
        Sections sections{500};
        const int frames = sections.frames_until_still(layout, panel_h);
        EXPECT_LE(frames, 6) << panel_h;
        // Still afterwards.
        EXPECT_EQ(sections.frames_until_still(layout, panel_h, 5), 0) << panel_h;
    }
}

TEST(SettleLayout, OneStepByTheRules) {
    struct Case {
        const char* name;
        std::optional<float> strip;
        float room, bar_room_before, bar_h;
        float spare, bar_room, preview_room;
        bool repaint;
    };
    const Case cases[] = {
        // v = 100 + 200 + 30 + 60 = 390; bar_room = 390 - 40 - 10; a = min(80, 340) = 80
        {"strip at its height moves", 60.0f, 100, inf, 80, 390, 340, 390 - 80 - 5, true},
        {"no strip keeps bar_room", std::nullopt, 100, 123, 80, 330, 123, 330 - 0 - 5, true},
        // Short of the picture's base (40), the editor is counted at its rows (10).
        {"negative room floors the strip at 46", 60.0f, -600, inf, 80, -310, -360, -310 - 46 - 10, true},
    };
    for (const Case& c : cases) {
        LayoutFeedback layout;
        layout.bar_room = c.bar_room_before;
        layout.filmstrip_h = c.strip;
        layout.preview_row_h = 200;
        layout.editor_growth = 30;
        layout.preview_base_h = 40;
        layout.editor_reserve = {10, 5};
        EXPECT_EQ(settle_layout(layout, c.room, c.bar_h), c.repaint) << c.name;
        EXPECT_FLOAT_EQ(layout.spare_h, c.spare) << c.name;
        EXPECT_FLOAT_EQ(layout.bar_room, c.bar_room) << c.name;
        EXPECT_FLOAT_EQ(layout.preview_room, c.preview_room) << c.name;
        EXPECT_FALSE(layout.filmstrip_h) << c.name;
        EXPECT_EQ(layout.preview_row_h, 0) << c.name;
        EXPECT_EQ(layout.editor_reserve[0], 0) << c.name;
    }
}

// The central column with the real picture and command-editor rules: a
// 1100-wide 16:9 picture (base 400, cap 618.75), one command of 109 points
// (7 rows) that may grow to 220, a strip chosen at 80 and 726 points that
// never flex (headings, transport, ruler, tabs, the queue with its log,
// margins). What the layout settles on at a panel height.
struct Settled {
    float picture, strip, editor, overflow;
};
Settled settle_column(float panel_h) {
    constexpr float width = 1100, fixed_h = 726, bar_h = 80, wanted = 109, max_h = 220;
    namespace pp = app::panels::preview_panel;
    LayoutFeedback layout;
    Settled out{};
    for (int frame = 0; frame < 30; ++frame) {
        const float offered = layout.measured ? layout.preview_room : nan;
        const pp::Height picture = pp::picture_height(width, panel_h, 16.0f / 9, offered, true);
        const float strip = std::fmax(std::fmin(bar_h, layout.bar_room), 46.0f);
        const float spare = std::fmax(layout.spare_h - picture.h - strip, 0.0f);
        const float editor = app::panels::command_editor::area_height(wanted, spare, max_h);
        layout.preview_row_h = picture.h;
        layout.preview_base_h = picture.base;
        layout.filmstrip_h = strip;
        layout.editor_growth = editor;
        layout.editor_reserve = {std::fmin(wanted, max_h), max_h};
        const float room = panel_h - fixed_h - picture.h - strip - editor;
        settle_layout(layout, room, bar_h);
        out = {picture.h, strip, editor, std::fmax(-room, 0.0f)};
    }
    return out;
}

TEST(SettleLayout, ThePictureGivesUpHeightBeforeThePanelOverflows) {
    struct Case {
        float panel_h;
        Settled expected;
    };
    const Case cases[] = {
        // Roomy: the picture grows by two thirds of its extra room, the editor to 220.
        {1500, {400 + 74 * 2.0f / 3, 80, 220, 0}},
        // The strip and the editor's extra go first; the picture keeps its base.
        {1300, {400, 65, 109, 0}},
        // The default window (1440 x 1200): the picture shrinks below its base.
        {1136, {255, 46, 109, 0}},
        // The smallest window (900 x 1000): the picture at its least, then the panel scrolls.
        {936, {120, 46, 109, 65}},
    };
    for (const Case& c : cases) {
        const Settled s = settle_column(c.panel_h);
        EXPECT_NEAR(s.picture, c.expected.picture, 0.5f) << c.panel_h;
        EXPECT_NEAR(s.strip, c.expected.strip, 0.5f) << c.panel_h;
        EXPECT_NEAR(s.editor, c.expected.editor, 0.5f) << c.panel_h;
        EXPECT_NEAR(s.overflow, c.expected.overflow, 0.5f) << c.panel_h;
    }
}

TEST(SettleLayout, NanRoomLeavesTheChosenStripHeight) {
    LayoutFeedback layout;
    layout.filmstrip_h = 80;
    layout.preview_base_h = nan;  // bar_room becomes NaN
    settle_layout(layout, 100, 80);
    // a = timeline_bar_h: the strip drawn at 80 asks for nothing more, so the
    // preview room follows from a = 80.
    EXPECT_FLOAT_EQ(layout.preview_room, 100 + 80 - 80);
}

TEST(FollowContentHeight, FloorAndHalfPoint) {
    float h = 40;
    EXPECT_FALSE(follow_content_height(h, 30, 40));
    EXPECT_FALSE(follow_content_height(h, 40.4f, 40));
    EXPECT_TRUE(follow_content_height(h, 52, 40));
    EXPECT_FLOAT_EQ(h, 52);
    EXPECT_TRUE(follow_content_height(h, nan, 40));
    EXPECT_FLOAT_EQ(h, 40);
}

// ---- Shortcuts ----

using namespace app::shell::shortcut;

TEST(ShortcutIntents, KeysByFocusFileAndSelection) {
    struct Case {
        const char* name;
        ShortcutKeys keys;
        bool file;
        std::optional<std::size_t> selected;
        std::vector<app::shell::ShortcutIntent> want;
    };
    const std::vector<Case> cases = {
        {"space plays", {.space = true}, true, {}, {TogglePlay{}}},
        {"space without a file", {.space = true}, false, {}, {}},
        {"typing in a field", {.text_focus = true, .del = true, .space = true}, true, 2, {}},
        {"ctrl+space stops at IN only", {.ctrl_space = true}, true, {}, {StopAtIn{}}},
        {"ctrl+left sets IN, no step", {.ctrl_left = true}, true, {}, {InHere{}}},
        {"ctrl+right sets OUT", {.ctrl_right = true}, true, {}, {OutHere{}}},
        {"left steps back", {.left = true}, true, {}, {Step{true}}},
        {"right steps on", {.right = true}, true, {}, {Step{false}}},
        {"left and right: back", {.left = true, .right = true}, true, {}, {Step{true}}},
        {"delete without a file", {.del = true}, false, 3, {DeleteText{3}}},
        {"escape deselects", {.escape = true}, false, 0, {Deselect{}}},
        {"delete and escape only delete", {.del = true, .escape = true}, true, 1, {DeleteText{1}}},
        {"delete with nothing selected", {.del = true}, true, {}, {}},
        {"order", {.ctrl_right = true, .space = true, .right = true}, true, {}, {OutHere{}, TogglePlay{}, Step{false}}},
    };
    for (const Case& c : cases) EXPECT_EQ(shortcut_intents(c.keys, c.file, c.selected), c.want) << c.name;
}

TEST(StepTarget, StaysWithinFirstAndLastFrame) {
    struct Case {
        double position, duration, fps, start;
        bool back;
        double want;
    };
    const double fps = 25;
    for (const Case& c : {Case{0, 10, fps, 0, true, 0},          // before the first frame: 0
                          Case{0.04, 10, fps, 0, true, 0},       // back to frame 0: 0
                          Case{0.4, 10, fps, 0, true, 0.36 - 0.0015},
                          Case{0.4, 10, fps, 0, false, 0.44 - 0.0015},
                          Case{9.96, 10, fps, 0, false, 9.96 - 0.0015},  // the last frame stays
                          Case{0, 0.01, fps, 0, false, 0}}) {             // one-frame file
        EXPECT_NEAR(step_target(c.position, c.duration, c.fps, c.start, c.back), c.want, 1e-9)
            << c.position << (c.back ? " back" : " on");
    }
}

TEST(SourceStepTarget, StepsOverTheSourcesOwnFrameTimes) {
    // Frames 0, 2, 5 and 6 of a 25 fps grid, as ffprobe prints their times.
    const media::FrameTimes times{{0.0, 0.08, 0.2, 0.24}, {0.0}};
    struct Case {
        double position;
        bool back;
        double want;
    };
    for (const Case& c : {Case{0, false, 0.08 - 0.0015},       // on from the first frame
                          Case{0.08 - 0.0015, false, 0.2 - 0.0015},  // a step's landing shows that frame
                          Case{0.1, false, 0.24 - 0.0015},      // between frames the next one shows: on from it
                          Case{0.2, false, 0.24 - 0.0015},      // exactly on a frame
                          Case{0.24 - 0.0015, false, 0.24 - 0.0015},  // the last frame stays
                          Case{3.0, false, 0.24 - 0.0015},      // past the last frame: the last
                          Case{0.2 - 0.0015, true, 0.08 - 0.0015},
                          Case{0.1, true, 0.08 - 0.0015},       // frame 5 shows: back to frame 2
                          Case{0.08 - 0.0015, true, 0},         // back to the first frame: 0
                          Case{0, true, 0},                     // before the first frame: 0
                          Case{3.0, true, 0.24 - 0.0015}}) {     // past the end: the last frame
        EXPECT_NEAR(source_step_target(times, c.position, c.back).value_or(-1), c.want, 1e-9)
            << c.position << (c.back ? " back" : " on");
    }
    EXPECT_EQ(source_step_target(media::FrameTimes{}, 1.0, false), std::nullopt);
}

// ---- Dropped files ----

TEST(LookAtDrop, FirstRegularFileOpensFoldersAndMissingSkipped) {
    const auto dir = std::filesystem::temp_directory_path() / ("tolvanek_drop_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir / "folder");
    std::ofstream(dir / "a.mp4") << "x";
    std::ofstream(dir / "b.mp4") << "x";
    const std::vector<std::filesystem::path> dropped{dir / "folder", dir / "missing.mp4", "", dir / "a.mp4", dir / "b.mp4"};
    EXPECT_EQ(look_at_drop(std::nullopt, dropped).dropped, dir / "a.mp4");
    const std::vector<std::filesystem::path> folders{dir / "folder", dir / "missing.mp4"};
    EXPECT_FALSE(look_at_drop(std::nullopt, folders).dropped);
    EXPECT_FALSE(look_at_drop(std::nullopt, {}).hovered_name);
    EXPECT_EQ(look_at_drop(std::string("/clips/holiday.mov"), {}).hovered_name, "holiday.mov");
    EXPECT_EQ(look_at_drop(std::string("/clips/"), {}).hovered_name, "");
    EXPECT_EQ(look_at_drop(std::string("bad\xff.mp4"), {}).hovered_name, "bad\xEF\xBF\xBD.mp4");
    EXPECT_EQ(drop_caption(""), "Drop to open");
    EXPECT_EQ(drop_caption("a.mp4"), "Drop to open a.mp4");
    std::filesystem::remove_all(dir);
}

}  // namespace

namespace {

TEST(ShortcutApply, InAtThePlayheadStaysBeforeOutAndSeekStaysInTheFile) {
    auto context = std::make_shared<testing_support::FakeContext>();
    app::VideoEditorApp app;
    app.ctx = context;
    MediaInfo m;
    m.duration = 10;
    m.fps = 25;
    app.session.media = m;
    struct Case {
        double position, out, want_in;
    };
    for (const Case& c : {Case{4, 8, 4}, Case{9, 8, 8 - 0.001}, Case{-1, 8, 0},
                          Case{3, std::numeric_limits<double>::quiet_NaN(), 3}}) {
        app.preview.player.position = c.position;
        app.session.out_secs = c.out;
        app.config_dirty = false;
        EXPECT_EQ(app::shell::apply(app, app::shell::shortcut::InHere{}), app::changed::outputs);
        EXPECT_DOUBLE_EQ(app.session.in_secs, c.want_in) << c.position << " " << c.out;
        EXPECT_EQ(app.session.in_text, time_code::format_duration(c.want_in));
        EXPECT_FALSE(app.config_dirty);  // IN is not a setting
    }
    app.preview.player.load(320, 240, 10, 25, 0);
    app::ops::seek(app, 42);
    EXPECT_DOUBLE_EQ(app.preview.player.position, 10);
    app::ops::seek(app, -3);
    EXPECT_DOUBLE_EQ(app.preview.player.position, 0);
    app::ops::seek(app, std::numeric_limits<double>::quiet_NaN());
    EXPECT_DOUBLE_EQ(app.preview.player.position, 0);
    app.session.media.reset();
    app::ops::seek(app, 5);  // no file: nothing
    EXPECT_DOUBLE_EQ(app.preview.player.position, 0);
}

TEST(ShortcutApply, DeleteLetsGoOfEverythingThatPointedAtTheBox) {
    auto context = std::make_shared<testing_support::FakeContext>();
    app::VideoEditorApp app;
    app.ctx = context;
    app.text.texts.resize(2);
    app.text.texts[0].text = "first";
    app.text.texts[1].text = "second";
    app.text.selected_text = 1;
    app.text.menu_target = app::MenuTarget{{0.5f, 0.5f}, 1};
    app.text.field_box = 1;
    app::shell::apply(app, app::shell::shortcut::DeleteText{1});
    ASSERT_EQ(app.text.texts.size(), 1u);
    EXPECT_EQ(app.text.texts[0].text, "first");
    EXPECT_FALSE(app.text.selected_text);
    EXPECT_FALSE(app.text.menu_target) << "the preview menu would act on a box that is gone";
    EXPECT_FALSE(app.text.field_box) << "the text field would write into a box that is gone";
    app::shell::apply(app, app::shell::shortcut::DeleteText{7});
    EXPECT_EQ(app.text.texts.size(), 1u);
}

}  // namespace
