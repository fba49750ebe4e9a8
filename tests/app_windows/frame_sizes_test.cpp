// The Output frame sizes window's view and actions: bar notes, height
// choices, typed sizes, zoom, added, removed and restored sizes, and what
// each does to the jobs.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "editor.hpp"
#include "app/ops/edit.hpp"
#include "app/ops/regenerate.hpp"
#include "app/state/choices.hpp"
#include "app/windows/frame_sizes.hpp"

namespace {

using app_testing::Editor;
namespace fs = app::windows::frame_sizes;

// The window's entry without the drawing: the fixed order, then the one edit path.
void carry_out(app::VideoEditorApp& app, std::vector<fs::Intent> intents) {
    app::ops::apply_intents(app, fs::in_order(std::move(intents)), fs::apply);
}
using framing::AspectRatio;
using framing::FrameVariant;
using framing::PixelSize;

// Puts a made-up file into the session without touching the disk. The path and OUT must agree with
// the defaults of finished() below, or a measurement built there no longer counts as one of this
// file and range.
void open_fake(Editor& e, std::uint32_t w, std::uint32_t h) {
    e.app.session.media = MediaInfo{};
    e.app.session.media->path = "/clips/a.mp4";
    e.app.session.media->width = w;
    e.app.session.media->height = h;
    e.app.session.media->duration = 10;
    e.app.session.out_secs = 10;
}

// A finished measurement with the file and range it was taken for. Passing another IN or OUT makes
// it out of date for the clip of open_fake.
app::BarsCheck finished(bars::Outcome outcome, double in = 0, double out = 10) {
    return app::BarsCheck{app::BarsCheck::Finished{std::move(outcome)}, "/clips/a.mp4", in, out};
}

// Equal bars are named once for both sides, and a side of 0 px is left out. With 0 on both sides
// there is no text at all, not an empty one.
TEST(FrameSizes, BarsTextForOneAxis) {
    const struct {
        std::uint32_t a, b;
        std::optional<std::string> want;
    } cases[] = {
        {0, 0, std::nullopt},
        {140, 140, "140 px top and bottom"},
        {10, 12, "10 px top, 12 px bottom"},
        {12, 0, "12 px top"},
        {0, 12, "12 px bottom"},
    };
    for (const auto& c : cases) EXPECT_EQ(fs::bars_text(c.a, c.b, "top", "bottom"), c.want) << c.a << "," << c.b;
}

TEST(FrameSizes, BarsNoteFollowsTheMeasurementOfThisFileAndRange) {
    const fs::Rgb grey{140, 140, 140};
    const std::string measuring = "Measuring the black bars between IN and OUT\u2026";
    struct Case {
        const char* name;
        std::optional<app::BarsCheck> check;
        std::optional<fs::Note> want;
    };
    std::vector<Case> cases;
    cases.push_back({"no measurement", std::nullopt, fs::Note{measuring, grey}});
    // The rectangle is the remaining picture as width, height, x, y. Top is y = 140 and bottom is
    // 1080 - 800 - 140 = 140; the width is full, so the sides go unmentioned.
    cases.push_back({"letterbox", finished(bars::Rect{1920, 800, 0, 140}),
                     fs::Note{"Black bars left out: 140 px top and bottom", {160, 160, 160}}});
    // Bottom is 1080 - 1068 - 0 = 12, left is 10 and right is 1920 - 1900 - 10 = 10. Top and
    // bottom come before the sides.
    cases.push_back({"both axes", finished(bars::Rect{1900, 1068, 10, 0}),
                     fs::Note{"Black bars left out: 12 px bottom; 10 px left and right", {160, 160, 160}}});
    cases.push_back({"no bars", finished(bars::NoBars{}),
                     fs::Note{"No black bars found \u2014 the picture fills the frame", grey}});
    cases.push_back({"failed", finished(bars::Failure{"ffmpeg stopped"}),
                     fs::Note{"\u26A0 Couldn't find the black bars: ffmpeg stopped", {235, 185, 70}}});
    // The same bars as in the letterbox case, but measured from IN = 1 while the session starts at
    // 0, so the old numbers must not show.
    cases.push_back({"IN moved since", finished(bars::Rect{1920, 800, 0, 140}, 1, 10), fs::Note{measuring, grey}});
    cases.push_back({"another file", app::BarsCheck{app::BarsCheck::Finished{bars::NoBars{}}, "/clips/b.mp4", 0, 10},
                     fs::Note{measuring, grey}});
    for (auto& c : cases) {
        Editor e;
        open_fake(e, 1920, 1080);
        e.app.outputs.bars = std::move(c.check);
        EXPECT_EQ(fs::bars_note(e.app), c.want) << c.name;
    }
    Editor none;
    EXPECT_EQ(fs::bars_note(none.app), std::nullopt) << "no note without a file";
}

// The empty entry, for no fixed height, comes first; the rest run from tall to short. An unlisted
// current height is slotted in, as 900 between 1080 and 720, and a listed one such as 1080 is not
// added twice.
TEST(FrameSizes, HeightChoicesKeepAnUnusualHeightInOrder) {
    using H = std::optional<std::uint32_t>;
    const struct {
        H current;
        std::vector<H> want;
    } cases[] = {
        {std::nullopt, {H{}, 2160, 1440, 1080, 720, 480}},
        {1080, {H{}, 2160, 1440, 1080, 720, 480}},
        {900, {H{}, 2160, 1440, 1080, 900, 720, 480}},
        {4320, {H{}, 4320, 2160, 1440, 1080, 720, 480}},
        {2, {H{}, 2160, 1440, 1080, 720, 480, 2}},
    };
    for (const auto& c : cases) EXPECT_EQ(fs::height_choices(c.current), c.want);
}

// Numbering starts one past the length of the list, not at the first free number: tags a and b
// give size3. From there it counts up while the tag is taken, so size3 and " Size4" lead to size5.
TEST(FrameSizes, NextTagSkipsTagsInUseTrimmedAndIgnoringCase) {
    auto sized = [](std::vector<std::string> tags) {
        std::vector<FrameVariant> list;
        for (auto& t : tags) list.push_back(FrameVariant{.suffix = t});
        return list;
    };
    EXPECT_EQ(fs::next_size_tag({}), "size1");
    EXPECT_EQ(fs::next_size_tag(sized({"size3", " Size4"})), "size5");
    EXPECT_EQ(fs::next_size_tag(sized({"a", "b"})), "size3");
    EXPECT_EQ(fs::next_size_tag(sized({"size2x", "b"})), "size3");
}

// Typed numbers are made even and brought within limits before they are split into aspect and
// height. 1921 × 1081 becomes 1920 × 1080, and 3 × 1 becomes 2 × 2. A width of 20000 is cut to
// 16384, and 16384:10000 reduces by 16 to 1024:625, so the typed proportions give way to the
// limits.
TEST(FrameSizes, TypedSizesSetAspectAndHeight) {
    struct Case {
        std::uint32_t w, h;
        AspectRatio aspect;
        std::uint32_t height;
        PixelSize shown;  // with a 1920 × 1080 source
    };
    const Case cases[] = {
        {1921, 1081, {16, 9}, 1080, {1920, 1080}},
        {3, 1, {1, 1}, 2, {2, 2}},
        {20000, 10000, {1024, 625}, 10000, {16384, 10000}},
        {1080, 1920, {9, 16}, 1920, {1080, 1920}},
    };
    for (const Case& c : cases) {
        Editor e;
        open_fake(e, 1920, 1080);
        // Starts at 4:3 and 480, which no case results in, so the edit has to write both fields.
        e.app.prefs.frame_variants = {FrameVariant{.name = "x", .suffix = "x", .aspect = AspectRatio{4, 3},
                                                   .height = 480, .enabled = true}};
        carry_out(e.app, {fs::SetSize{0, c.w, c.h}});
        const FrameVariant& v = e.app.prefs.frame_variants[0];
        EXPECT_EQ(v.aspect, c.aspect) << c.w << "x" << c.h;
        EXPECT_EQ(v.height, c.height) << c.w << "x" << c.h;
        EXPECT_TRUE(e.app.config_dirty);
        const fs::View view = fs::view(e.app);
        EXPECT_EQ(view.rows[0].shown_size, c.shown) << c.w << "x" << c.h;
    }
}

// Without a source, aspect and height alone give the size. A height of 721 counts as 720, and 720
// × 16 / 9 = 1280. A width below 2 is raised to 2, as for 1:3 at height 2, but a height of 1 gives
// no size.
TEST(FrameSizes, SizesShownWithoutAFile) {
    const struct {
        std::optional<AspectRatio> aspect;
        std::optional<std::uint32_t> height;
        std::optional<PixelSize> want;
    } cases[] = {
        {AspectRatio{16, 9}, 1080, PixelSize{1920, 1080}},
        {AspectRatio{16, 9}, 721, PixelSize{1280, 720}},
        {AspectRatio{1, 3}, 2, PixelSize{2, 2}},
        {AspectRatio{9, 16}, 1, std::nullopt},
        {std::nullopt, 1080, std::nullopt},
        {AspectRatio{16, 9}, std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        FrameVariant v;
        v.aspect = c.aspect;
        v.height = c.height;
        EXPECT_EQ(fs::size_without_source(v), c.want);
    }
}

// A crop of the wanted aspect is cut first, then scaled. For 9:16, 1080 lines give a width of
// 607.5, made 608, at (1920 - 608) / 2 = 656; 1080 × 1920 enlarges it. The square has zoom 0.5, so
// 540 of 1080 lines at 690,270, and shrinks to 480.
TEST(FrameSizes, SummaryAndUpscaling) {
    Editor e;
    open_fake(e, 1920, 1080);
    e.app.prefs.frame_variants = {
        FrameVariant{.name = "a", .suffix = "a", .aspect = AspectRatio{9, 16}, .height = 1920, .enabled = true},
        FrameVariant{.name = "b", .suffix = "b", .aspect = AspectRatio{1, 1}, .height = 480, .enabled = true,
                     .crop = {0.5f, 0.5f, 0.5f}},
    };
    const fs::View v = fs::view(e.app);
    ASSERT_EQ(v.rows.size(), 2u);
    EXPECT_EQ(v.rows[0].summary, "crop 608\u00D71080 at 656,0  \u2192  1080\u00D71920  (upscaled)");
    EXPECT_TRUE(v.rows[0].upscaled);
    EXPECT_EQ(v.rows[1].summary, "crop 540\u00D7540 at 690,270  \u2192  480\u00D7480");
    EXPECT_FALSE(v.rows[1].upscaled);
    Editor closed;
    EXPECT_FALSE(fs::view(closed.app).rows.front().summary) << "no summary without a file";
}

// The crop holds the zoom, then the centre. Zoom is kept between 0.2 and 1, and the centre is not
// touched. NaN compares false with both limits and would slip through a plain clamp, so the edit
// has to leave 0.7 alone. Centring also resets the zoom to 1.
TEST(FrameSizes, ZoomAndCentre) {
    const struct {
        fs::Intent intent;
        framing::CropBox want;
    } cases[] = {
        {fs::SetZoom{0, 0.5f}, {0.5f, 0.3f, 0.6f}},
        {fs::SetZoom{0, 0.05f}, {0.2f, 0.3f, 0.6f}},
        {fs::SetZoom{0, 7.0f}, {1.0f, 0.3f, 0.6f}},
        {fs::SetZoom{0, std::numeric_limits<float>::quiet_NaN()}, {0.7f, 0.3f, 0.6f}},
        {fs::Centre{0}, {1.0f, 0.5f, 0.5f}},
    };
    for (const auto& c : cases) {
        Editor e;
        e.app.prefs.frame_variants[1].crop = {0.7f, 0.3f, 0.6f};
        // Row 0 starts as the source-shaped size and is replaced by a copy of row 1. The crop is
        // set before the copy, which carries it along.
        e.app.prefs.frame_variants[0] = e.app.prefs.frame_variants[1];
        carry_out(e.app, {c.intent});
        EXPECT_EQ(e.app.prefs.frame_variants[0].crop, c.want);
    }
}

// A rebuild ticks the source-shaped size when none is ticked, so unticking it as the last one
// could not last. The lock has to go once another size is ticked.
TEST(FrameSizes, TheSoleSourceTickIsLocked) {
    Editor e;
    auto& list = e.app.prefs.frame_variants;
    for (auto& v : list) v.enabled = false;
    list[0].enabled = true;  // the source-shaped default
    ASSERT_FALSE(list[0].aspect);
    auto v = fs::view(e.app);
    EXPECT_TRUE(v.rows[0].tick_locked);
    EXPECT_FALSE(v.none_ticked);
    list[2].enabled = true;
    // A view is a snapshot, so it is taken again after the list changes.
    v = fs::view(e.app);
    EXPECT_FALSE(v.rows[0].tick_locked) << "ticking another size frees it";
    EXPECT_FALSE(v.rows[2].tick_locked);
}

// A ticked size with a hand-edited job, then an action of the window.
TEST(FrameSizes, ListChangesDropHandEditedJobsFieldEditsKeepThem) {
    struct Case {
        const char* name;
        std::vector<fs::Intent> intents;
        bool keeps_edit;
        std::size_t sizes_after;
    };
    const std::size_t defaults = framing::default_frame_variants().size();
    // keeps_edit covers both the hand-edited job and the crop drag. Jobs refer to sizes by index,
    // so a change of the list gives both up, even in "remove another", where size 1 keeps its
    // place. Removing index 99 changes nothing and keeps both.
    const Case cases[] = {
        {"rename", {fs::SetName{1, "Renamed"}}, true, defaults},
        {"retag", {fs::SetTag{1, "yt"}}, true, defaults},
        {"height", {fs::SetHeight{1, 720}}, true, defaults},
        {"add", {fs::Add{}}, false, defaults + 1},
        {"remove another", {fs::Remove{3}}, false, defaults - 1},
        {"remove beyond the list", {fs::Remove{99}}, true, defaults},
        {"restore", {fs::Restore{}}, false, defaults},
    };
    for (const Case& c : cases) {
        Editor e;
        open_fake(e, 1920, 1080);
        e.app.prefs.frame_variants[1].enabled = true;
        // Builds the jobs of the ticked sizes. The job of size 1 is then found by its variant, as
        // other sizes may have jobs too.
        app::ops::regenerate_command(e.app);
        auto edited = std::find_if(e.app.outputs.jobs.begin(), e.app.outputs.jobs.end(),
                                   [](const app::OutputJob& j) { return j.variant == 1u; });
        ASSERT_NE(edited, e.app.outputs.jobs.end()) << c.name;
        edited->commands = {"ffmpeg -hand-edited"};
        edited->edited = true;
        e.app.preview.crop_drag = app::CropDrag{};
        // Cleared after the setup, so that a set flag below comes from the intents.
        e.app.config_dirty = false;

        carry_out(e.app, c.intents);
        // Searches afresh, because the edit may have rebuilt the list and left the iterator from
        // above unusable.
        const bool kept = std::any_of(e.app.outputs.jobs.begin(), e.app.outputs.jobs.end(), [](const auto& j) {
            return j.edited && j.commands == std::vector<std::string>{"ffmpeg -hand-edited"};
        });
        EXPECT_EQ(kept, c.keeps_edit) << c.name;
        EXPECT_EQ(e.app.prefs.frame_variants.size(), c.sizes_after) << c.name;
        EXPECT_EQ(e.app.preview.crop_drag.has_value(), c.keeps_edit) << c.name << ": a list change ends a crop drag";
        EXPECT_EQ(e.app.config_dirty, std::string(c.name) != "remove beyond the list") << c.name;
    }
}

TEST(FrameSizes, AddedSizeAndRestoredDefaults) {
    Editor e;
    e.app.prefs.frame_variants.clear();
    carry_out(e.app, {fs::Add{}});
    ASSERT_EQ(e.app.prefs.frame_variants.size(), 1u);
    const FrameVariant& added = e.app.prefs.frame_variants[0];
    EXPECT_EQ(added.name, "New size");
    EXPECT_EQ(added.suffix, "size1");
    EXPECT_EQ(added.aspect, (AspectRatio{16, 9}));
    EXPECT_EQ(added.height, 1080u);
    EXPECT_EQ(added.crop, framing::CropBox{});
    EXPECT_FALSE(added.trim_bars);

    e.app.prefs.frame_variants[0].name = "mine";
    carry_out(e.app, {fs::Restore{}});
    auto want = framing::default_frame_variants();
    framing::tick_source_if_none(want);  // the rebuild ticks the source size when none is
    EXPECT_EQ(e.app.prefs.frame_variants, want);
}

TEST(FrameSizes, Mp3DisablesTheListAndSwitchesBack) {
    Editor e;
    open_fake(e, 1920, 1080);
    e.app.encode.container = app::CONTAINERS.index_of("mp3");
    // Changing the container alone would leave this codec in place, so the check below shows that
    // the switch adjusts the codec too.
    e.app.encode.video_codec = app::VIDEO_CODECS.index_of("libvpx-vp9");
    EXPECT_TRUE(fs::view(e.app).mp3);
    carry_out(e.app, {fs::SwitchToMp4{}});
    EXPECT_EQ(app::CONTAINERS.name_at(e.app.encode.container), "mp4");
    EXPECT_NE(app::VIDEO_CODECS.name_at(e.app.encode.video_codec), "libvpx-vp9") << "codecs snap to mp4";
    EXPECT_TRUE(e.app.config_dirty);
    EXPECT_FALSE(fs::view(e.app).mp3);
}

// The edit keeps the tag as typed and the view reports it as a problem, so the message can quote
// it.
TEST(FrameSizes, ABadTagIsAFrameSizeProblemShownInTheWindow) {
    Editor e;
    open_fake(e, 1920, 1080);
    e.app.prefs.frame_variants[1].enabled = true;
    carry_out(e.app, {fs::SetTag{1, "../up"}});
    const fs::View v = fs::view(e.app);
    ASSERT_FALSE(v.problems.empty());
    EXPECT_THAT(v.problems[0], ::testing::HasSubstr("../up"));
}

// Closing the window does not count as a change to the settings, so config_dirty stays off.
TEST(FrameSizes, ClosingTurnsTheWindowOff) {
    Editor e;
    e.app.windows.show_frame_sizes = true;
    carry_out(e.app, {fs::Close{}});
    EXPECT_FALSE(e.app.windows.show_frame_sizes);
    EXPECT_FALSE(e.app.config_dirty);
}

}  // namespace
