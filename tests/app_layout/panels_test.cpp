// The toolbar's and the left panel's pure parts: captions, field widths,
// what an edit marks, the media texts, the size estimate, the choosers' rows
// and the animation clamps.
#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "app/panels/animation_settings.hpp"
#include "app/panels/codec_choosers.hpp"
#include "app/panels/encode_settings.hpp"
#include "app/panels/media_info.hpp"
#include "app/panels/size_estimate.hpp"
#include "app/panels/tool_buttons.hpp"
#include "app/panels/toolbar.hpp"
#include "engine/ffmpeg/encoders.hpp"
#include "app/state/choices.hpp"
#include "test_support.hpp"

namespace {

using app::VideoEditorApp;
namespace tb = app::panels::toolbar;
namespace mi = app::panels::media_info;
namespace es = app::panels::encode_settings;
namespace cc = app::panels::codec_choosers;
namespace an = app::panels::animation_settings;
namespace se = app::panels::size_estimate;

// Builds a frame size from just a name and its tick; the other fields keep their defaults, so the
// cases below depend on nothing else.
framing::FrameVariant size(std::string name, bool ticked) {
    framing::FrameVariant v;
    v.name = std::move(name);
    v.enabled = ticked;
    return v;
}

// The count appears in the caption from two ticked sizes on: none or one keeps the plain caption,
// three gives "(3)". With an mp3 container the ticks stop counting, so three ticked sizes read
// like none and the hover text names the container instead.
TEST(FrameSizesButton, CaptionAndHoverByTickedSizesAndContainer) {
    struct Case {
        int ticked;
        std::string_view container;
        std::string label;
        std::string tip_start;
    };
    for (const Case& c : {Case{0, "mp4", "Frame sizes…", "Nothing ticked"}, Case{1, "mp4", "Frame sizes…", "One output per size: s0\n"},
                          Case{3, "mp4", "Frame sizes (3)…", "One output per size: s0, s1, s2\n"},
                          Case{3, "mp3", "Frame sizes…", "Container is mp3"}}) {
        VideoEditorApp app;
        // There are always four sizes and the first `ticked` of them are enabled. With 3, s3 is
        // present but unticked, and the newline after "s2" in the expected text fails the case if
        // s3 is listed.
        for (int i = 0; i < 4; ++i) app.prefs.frame_variants.push_back(size("s" + std::to_string(i), i < c.ticked));
        app.encode.container = app::CONTAINERS.index_of(c.container);
        EXPECT_EQ(tb::frame_sizes_label(app), c.label) << c.ticked << " " << c.container;
        // rfind with position 0 can match nowhere but at the start, so this is a prefix test; the
        // rest of the hover text is free to change.
        EXPECT_EQ(tb::frame_sizes_tip(app).rfind(c.tip_start, 0), 0u) << tb::frame_sizes_tip(app);
    }
}

// The cases fit the space left after the reserve, held between 200 and 500. 1000 leaves 884 and is
// cut to 500, 500 leaves 384, and 250 leaves 134 and is raised to 200. A 150 wide badge takes 158
// more, so 500 leaves 226. NaN has to end at the lower bound instead of passing through the clamp.
TEST(NameFieldWidth, NarrowWideAndWithTheBadge) {
    struct Case {
        float available;
        std::optional<float> badge;
        float want;
    };
    // reserve = 8 + 100 + 2*4 = 116; the badge adds its width and 8.
    for (const Case& c : {Case{1000, {}, 500}, Case{500, {}, 384}, Case{250, {}, 200}, Case{500, 150.0f, 226},
                          Case{300, 150.0f, 200}, Case{std::numeric_limits<float>::quiet_NaN(), {}, 200}})
        EXPECT_FLOAT_EQ(tb::name_field_width(c.available, 8, 4, 100, c.badge), c.want) << c.available;
}

// The returned value says what an edit touched: `settings` for what is saved, `outputs` for the
// planned jobs. A folder touches both, a name touches the outputs alone, and repeating the same
// folder touches neither.
TEST(ToolbarApply, FolderMarksDirtyNameNeverAndEditedJobsKeepTheirNames) {
    VideoEditorApp app;
    auto e = tb::apply(app, tb::intent::SetOutputDir{"/tmp/out"});
    EXPECT_TRUE(e.settings && e.outputs);
    EXPECT_EQ(app.encode.output_dir, "/tmp/out");
    e = tb::apply(app, tb::intent::SetOutputDir{"/tmp/out"});
    EXPECT_FALSE(e.settings || e.outputs);
    e = tb::apply(app, tb::intent::SetOutputName{"a.mp4"});
    EXPECT_FALSE(e.settings);
    EXPECT_TRUE(e.outputs);
    // One edited job is enough to change the answer: the same kind of edit that marked the outputs
    // above now leaves them alone, while the typed name is still stored.
    app.outputs.jobs.emplace_back().edited = true;
    e = tb::apply(app, tb::intent::SetOutputName{"b.mp4"});
    EXPECT_FALSE(e.settings || e.outputs);
    EXPECT_EQ(app.encode.output_name, "b.mp4");
    tb::apply(app, tb::intent::DialogFailed{"No file dialog"});
    EXPECT_EQ(tb::view(app).dialog_failure, "No file dialog");
}

// The second argument tells which button asked: true turns a chosen path into the output folder,
// false into a file to open. A failure sentence becomes DialogFailed, and an answer with neither
// path nor sentence gives no intent.
TEST(ToolbarApply, DialogAnswersTakeThePlaceOfTheClick) {
    EXPECT_FALSE(tb::answer({}, false)) << "cancelled";
    auto failed = tb::answer({std::nullopt, "No file dialog is available."}, true);
    // ASSERT, not EXPECT, because the next line dereferences the optional and std::get throws on
    // another alternative.
    ASSERT_TRUE(failed && std::holds_alternative<tb::intent::DialogFailed>(*failed));
    EXPECT_EQ(std::get<tb::intent::DialogFailed>(*failed).sentence, "No file dialog is available.");
    // The bytes C3 A9 are é in UTF-8; the folder text must come back byte for byte. The "t" may
    // follow the escape directly because it is not a hex digit and so ends it.
    auto folder = tb::answer({std::filesystem::path("/clips/\xC3\xA9t\xC3\xA9"), std::nullopt}, true);
    ASSERT_TRUE(folder && std::holds_alternative<tb::intent::SetOutputDir>(*folder));
    EXPECT_EQ(std::get<tb::intent::SetOutputDir>(*folder).text, "/clips/\xC3\xA9t\xC3\xA9");
    auto file = tb::answer({std::filesystem::path("/clips/a.mp4"), std::nullopt}, false);
    ASSERT_TRUE(file && std::holds_alternative<tb::intent::OpenFile>(*file));
    EXPECT_EQ(std::get<tb::intent::OpenFile>(*file).path, std::filesystem::path("/clips/a.mp4"));
}

TEST(MediaTexts, FrameRateAndClock) {
    EXPECT_EQ(mi::frame_rate_text(30000.0 / 1001), "29.97");
    EXPECT_EQ(mi::frame_rate_text(25), "25");
    EXPECT_EQ(mi::frame_rate_text(23.976), "23.976");
    EXPECT_EQ(mi::frame_rate_text(0), "0");
    EXPECT_EQ(mi::frame_rate_text(std::nan("")), "0");
    EXPECT_EQ(mi::clock_text(3723.4567), "01:02:03.457");
    EXPECT_EQ(mi::clock_text(-2), "00:00:00.000");
    EXPECT_EQ(mi::clock_text(0.9996), "00:00:01.000");
    EXPECT_EQ(mi::clock_text(360000), "100:00:00.000");
}

TEST(SizeEstimate, ByModeCodecQualityAndJobs) {
    // The base case is one minute at 8000 kbps with one aac stream; each case below changes just
    // the fields it names.
    se::Inputs base;
    base.in_secs = 0;
    base.out_secs = 60;
    base.container = "mp4";
    base.bitrate_kbps = 8000;
    base.audio_streams = 1;
    base.audio_codec = "aac";
    base.video_codec = "libx264";
    base.crf = 18;
    base.jobs = 1;
    struct Case {
        // Printed when the case fails, since the inputs alone would not tell which one it was.
        const char* name;
        std::function<void(se::Inputs&)> change;
        std::string want;
    };
    // Sizes are kbps × seconds / 8 / 1024. Copy keeps the whole 8000 kbps: 8000 × 60 / 8 / 1024 =
    // 58.6, and it carries no "~". The 1.4 MB of audio alone matches 192 kbps. With that share
    // taken out, the video parts of x265, hevc GPU and h264 GPU come to about 0.55, 0.70 and 1.25
    // of x264's. Ten hours of copy is exactly 35156.25, which prints as 35156.2. Animations count
    // frames instead: 10 s × 12.5 = 125.
    const std::vector<Case> cases = {
        {"x264 crf 18", [](auto&) {}, "Est. size: ~42.8 MB"},
        {"copy", [](auto& i) { i.video_codec = "copy"; }, "Est. size: 58.6 MB"},
        {"mp3", [](auto& i) { i.container = "mp3"; }, "Est. size: ~1.4 MB"},
        {"crf 14 is Q = 1", [](auto& i) { i.crf = 14; }, "Est. size: ~58.6 MB"},
        {"crf 51 floors Q", [](auto& i) { i.crf = 51; }, "Est. size: ~3.7 MB"},
        {"no bitrate: audio only", [](auto& i) { i.bitrate_kbps = 0; }, "Est. size: ~1.4 MB"},
        {"audio copy counts 256 per stream",
         [](auto& i) { i.video_codec = "copy"; i.audio_codec = "copy"; i.audio_streams = 2; i.bitrate_kbps = 512; },
         "Est. size: 3.8 MB"},
        {"x265 factor", [](auto& i) { i.video_codec = "libx265"; }, "Est. size: ~24.2 MB"},
        {"hevc gpu factor", [](auto& i) { i.video_codec = "hevc_nvenc"; }, "Est. size: ~30.4 MB"},
        {"h264 gpu factor", [](auto& i) { i.video_codec = "h264_qsv"; }, "Est. size: ~53.1 MB"},
        {"two-pass target, two outputs",
         [](auto& i) { i.two_pass = true; i.two_pass_size_mb = 250; i.jobs = 2; },
         "Est. size: 250 MB (2-pass target) per output (2 files)"},
        {"1 ms clip", [](auto& i) { i.out_secs = 0.001; }, "Est. size: ~0.0 MB"},
        {"hours", [](auto& i) { i.out_secs = 36000; i.video_codec = "copy"; }, "Est. size: 35156.2 MB"},
        {"gif frames", [](auto& i) { i.container = "gif"; i.out_secs = 10; i.anim_fps = 12.5; },
         "125 frames at 12.5 fps — size depends on how much moves, not on a bitrate"},
        {"webp frames", [](auto& i) { i.container = "webp"; i.out_secs = 10; i.anim_fps = 15; },
         "150 frames at 15 fps — size depends on how much moves, not on a bitrate"},
    };
    for (const Case& c : cases) {
        // A fresh copy for each case, so that one case's change does not leak into the next.
        se::Inputs in = base;
        c.change(in);
        EXPECT_EQ(se::text(in), c.want) << c.name;
    }
}

// Makes a finished encoder listing, and GPU test results when asked for. Without `gpu_results` the
// hardware field stays empty, which stands for tests not yet done, unlike a list of failures.
ToolCheck check_with(std::vector<std::string> encoders, bool gpu_results) {
    ToolCheck check;
    // Engages the optional with an empty set: a listing that exists and lacks everything, as
    // opposed to no listing at all.
    check.encoders.emplace();
    for (auto& e : encoders) check.encoders->insert(e);
    if (gpu_results) {
        check.hardware.emplace();
        for (std::string_view name : {"h264_nvenc", "hevc_nvenc", "h264_qsv", "hevc_qsv"})
            check.hardware->push_back({std::string(name), HwSupport{HwSupport::Fails{"no device"}}});
        // Overwrites the first result, so h264_nvenc must stay first in the list above; the other
        // three keep failing with "no device".
        check.hardware->front().second = HwSupport{HwSupport::Works{false}};
    }
    return check;
}

// The second argument is the index of the chosen codec, and each row carries its own codec index.
// That index is not the row's position: copy sits at software position 3, while codec index 3 is
// h264_nvenc. GPU rows that cannot be used are left out unless chosen, so that the current choice
// stays visible.
TEST(VideoCodecRows, SoftwareEnabledUntilAListingLacksThemGpuRowsByResult) {
    // No check yet: every software row, GPU ones still checking and absent.
    auto rows = cc::video_codec_rows(nullptr, 0);
    // Stops here on a wrong count, because back() and the indexing further down need these four
    // rows.
    ASSERT_EQ(rows.software.size(), 4u);
    EXPECT_EQ(rows.software.back().label, "copy");
    for (const auto& r : rows.software) EXPECT_TRUE(r.enabled) << r.label;
    EXPECT_TRUE(rows.hardware.empty());
    EXPECT_TRUE(rows.still_checking);
    // A chosen GPU encoder still checking stays listed, disabled.
    rows = cc::video_codec_rows(nullptr, 3);
    ASSERT_EQ(rows.hardware.size(), 1u);
    EXPECT_EQ(rows.hardware[0], (cc::Row{"h264_nvenc — unavailable", "Still checking whether it runs on this machine", 3, false}));

    // A listing with only libx264, GPU tests done: nvenc h264 works, the rest fail.
    const ToolCheck check = check_with({"libx264", "h264_nvenc", "hevc_nvenc", "h264_qsv", "hevc_qsv"}, true);
    rows = cc::video_codec_rows(&check, 0);
    EXPECT_TRUE(rows.software[0].enabled);
    EXPECT_EQ(rows.software[1], (cc::Row{"libx265 — not in this build", std::nullopt, 1, false}));
    EXPECT_TRUE(rows.software[3].enabled);  // copy
    // hevc_nvenc and h264_qsv are in the listing but failed their tests, and neither is chosen, so
    // one row remains.
    ASSERT_EQ(rows.hardware.size(), 1u);
    EXPECT_EQ(rows.hardware[0], (cc::Row{"h264_nvenc", "H.264 on the GPU, through NVIDIA NVENC, 8-bit", 3, true}));
    EXPECT_FALSE(rows.still_checking);
    // A chosen failing one shows its reason; AMF, absent from the build, only when chosen.
    rows = cc::video_codec_rows(&check, 6);
    ASSERT_EQ(rows.hardware.size(), 2u);
    EXPECT_EQ(rows.hardware[1], (cc::Row{"hevc_qsv — unavailable", "no device", 6, false}));
    // Codec 8 is missing from the listing altogether, so its reason comes from the build and not
    // from a device test.
    rows = cc::video_codec_rows(&check, 8);
    EXPECT_EQ(rows.hardware.back(), (cc::Row{"hevc_amf — unavailable", "Not in this FFmpeg build", 8, false}));
}

TEST(CapabilityLabel, NameOrNameAndReason) {
    EXPECT_EQ(cc::capability_label("webm", std::nullopt), "webm");
    EXPECT_EQ(cc::capability_label("webm", "not in this build"), "webm — not in this build");
}

// The frame rate is held to 1–60 and rounded to two decimals, so 12.3456 becomes 12.35. A huge
// finite number is clamped to 60, but infinity and NaN give an empty result, which lets the caller
// keep its old value.
TEST(AnimationClamps, RangeDecimalsAndNonFinite) {
    EXPECT_EQ(an::anim_fps_value(12.5), 12.5);
    EXPECT_EQ(an::anim_fps_value(12.3456), 12.35);
    EXPECT_EQ(an::anim_fps_value(0), 1);
    EXPECT_EQ(an::anim_fps_value(1e9), 60);
    EXPECT_FALSE(an::anim_fps_value(std::numeric_limits<double>::infinity()));
    EXPECT_FALSE(an::anim_fps_value(std::nan("")));
    EXPECT_EQ(es::two_pass_size_value(0.2), 1);
    EXPECT_FALSE(es::two_pass_size_value(std::nan("")));
    EXPECT_EQ(an::whole_in(-5, 4, 256), 4u);
    EXPECT_EQ(an::whole_in(999, 4, 256), 256u);
}

TEST(EncodeSettingsApply, RechoosingChangesNothingAndEveryEditMarks) {
    auto context = std::make_shared<testing_support::FakeContext>();
    VideoEditorApp app;
    app.ctx = context;
    using namespace es::intent;
    using cc::intent::AudioCodec;
    using cc::intent::Container;
    using cc::intent::VideoCodec;
    using an::intent::AnimFps;
    using an::intent::GifDither;
    // Each intent carries the value the app already holds, so applying it must report no change at
    // all; otherwise choosing the same row again would count as an edit.
    const std::vector<es::Intent> same = {cc::Intent{Container{app.encode.container}},
                                          cc::Intent{VideoCodec{app.encode.video_codec}},
                                          Crf{app.encode.crf},
                                          an::Intent{GifDither{app.encode.gif_dither}},
                                          cc::Intent{AudioCodec{app.encode.audio_codec}},
                                          an::Intent{AnimFps{app.encode.anim_fps}}};
    for (const auto& i : same) {
        const auto e = es::apply(app, i);
        EXPECT_EQ(e, app::changed::nothing) << i.index();
    }
    // Picking libvpx-vp9 moves to webm; copy moves mkv to mp4.
    app.encode.container = app::CONTAINERS.index_of("mkv");
    // The container has to follow because it was mkv a moment ago: the edit changes two fields at
    // once and is reported as one change.
    auto e = es::apply(app, cc::Intent{VideoCodec{app::VIDEO_CODECS.index_of("libvpx-vp9")}});
    EXPECT_EQ(e, app::changed::saved_outputs);
    EXPECT_EQ(app::CONTAINERS.name_at(app.encode.container), "webm");
    // The step above left webm behind, so the container is set again; the copy case starts from
    // mov and ends at mp4.
    app.encode.container = app::CONTAINERS.index_of("mov");
    es::apply(app, cc::Intent{VideoCodec{app::VIDEO_CODECS.index_of("copy")}});
    EXPECT_EQ(app::CONTAINERS.name_at(app.encode.container), "mp4");
    // The preset goes to the chosen family's own field.
    app.encode.video_codec = app::VIDEO_CODECS.index_of("hevc_qsv");
    // Kept from before the edit, to show that a preset chosen under hevc_qsv leaves the x264 field
    // alone.
    const auto x264_preset = app.encode.preset;
    es::apply(app, Preset{0});
    EXPECT_EQ(app.encode.qsv_preset, 0u);
    EXPECT_EQ(app.encode.preset, x264_preset);
    // Two-pass drops every job, edited ones too.
    app.outputs.jobs.emplace_back().edited = true;
    e = es::apply(app, TwoPass{true});
    EXPECT_EQ(e, app::changed::saved_outputs);
    EXPECT_TRUE(app.outputs.jobs.empty());
    // A NaN typed into the frame rate is refused.
    e = es::apply(app, an::Intent{AnimFps{std::nan("")}});
    EXPECT_FALSE(e.settings);
    EXPECT_TRUE(std::isfinite(app.encode.anim_fps));
}

// The quality field shows the number the command is built with: hardware
// encoders that take no 0 get 1, whatever the stored value.
TEST(EncodeSettingsView, QualityIsTheValueTheCommandUses) {
    struct Case {
        std::string_view codec;
        std::uint32_t stored, shown;
    };
    // At a stored 0 the nvenc and qsv encoders show 1, while libx264 and h264_amf keep 0. The 23
    // shows that other values pass through unchanged.
    for (const Case& c : {Case{"libx264", 0, 0}, Case{"h264_nvenc", 0, 1}, Case{"hevc_nvenc", 0, 1},
                          Case{"h264_qsv", 0, 1}, Case{"h264_amf", 0, 0}, Case{"h264_nvenc", 23, 23}}) {
        VideoEditorApp app;
        app.encode.video_codec = app::VIDEO_CODECS.index_of(c.codec);
        app.encode.crf = c.stored;
        const es::View v = es::view(app);
        EXPECT_EQ(v.crf, c.shown) << c.codec << " " << c.stored;
        // The space added at the end lets the search below ask for the number with a space on both
        // sides even when it comes last; otherwise looking for 1 would also match 18.
        const std::string args = ffmpeg::video_quality_args(c.codec, c.stored, "").front() + " ";
        EXPECT_NE(args.find(" " + std::to_string(v.crf) + " "), std::string::npos) << args;
    }
}

// The status beside "FFmpeg paths…": grey while checking, then coloured by
// the check's level.
TEST(ToolStatusLabel, ColouredByTheCheckLevel) {
    namespace tbn = app::panels::tool_buttons;
    VideoEditorApp app;
    EXPECT_EQ(tbn::view(app).tool_status, "checking…");
    EXPECT_EQ(tbn::view(app).status_colour, app::ui::caption_grey);
    ToolCheck good;
    good.ffmpeg = {ToolVersion::Known{"5.1.9", 5, 1}};
    good.ffprobe = {ToolVersion::Known{"5.1.9", 5, 1}};
    // Empty but present listings: the check counts as complete, and the level asserted below for
    // this one is Usable.
    good.encoders.emplace();
    good.filters.emplace();
    good.muxers.emplace();
    // The other two checks differ from the good one in a single tool version, so that version
    // alone accounts for their level.
    ToolCheck old = good;
    old.ffmpeg = {ToolVersion::Known{"4.3", 4, 3}};
    ToolCheck gone = good;
    gone.ffprobe = {ToolVersion::Missing{"not found"}};
    struct Case {
        const ToolCheck* check;
        media::CheckLevel level;
        app::ui::Rgba colour;
    };
    for (const Case& c : {Case{&good, media::CheckLevel::Usable, app::ui::detail_grey},
                          Case{&old, media::CheckLevel::UsableWithLimits, app::ui::amber},
                          Case{&gone, media::CheckLevel::CannotRun, app::ui::red}}) {
        // Confirms the prepared check has the intended level first; a wrong colour below then
        // points at the view and not at the test's data.
        ASSERT_EQ(c.check->level(), c.level);
        app.tools.tool_check = *c.check;
        const tbn::View v = tbn::view(app);
        EXPECT_EQ(v.tool_status, c.check->short_status());
        EXPECT_EQ(v.status_colour, c.colour) << static_cast<int>(c.level);
    }
}

TEST(LeftPanelViews, MediaRowsAndNotes) {
    VideoEditorApp app;
    EXPECT_TRUE(mi::view(app).media_rows.empty());
    // The audio codec and the bitrate are left unset on purpose; they give the "No audio" and
    // "Unknown" rows.
    MediaInfo m;
    m.file_name = "clip.mkv";
    m.duration = 61.5;
    m.width = 1920;
    m.height = 1080;
    m.video_codec = "h264";
    m.fps = 30000.0 / 1001;
    app.session.media = m;
    app.session.load_error = "bad file";
    const auto v = mi::view(app);
    EXPECT_EQ(v.load_error, "bad file");  // both the error and the previous file show
    // Compared as a whole, so the order of the rows counts as well as their texts. 61.5 s reads as
    // 00:01:01.500 and 30000/1001 as 29.97 fps.
    const std::vector<std::pair<std::string, std::string>> rows = {
        {"File", "clip.mkv"},         {"Duration", "00:01:01.500"}, {"Resolution", "1920 × 1080"},
        {"Video codec", "h264"},      {"Audio codec", "No audio"},  {"Frame rate", "29.97 fps"},
        {"Bitrate", "Unknown"}};
    EXPECT_EQ(v.media_rows, rows);
    app.encode.container = app::CONTAINERS.index_of("gif");
    // Two-pass stays switched on in the settings while the container is gif, and the note has to
    // say it is ignored; once it is off, that sentence goes.
    app.encode.two_pass_enabled = true;
    EXPECT_EQ(es::view(app).note, "Animation — silent, no audio stream is written (gif). Ignoring 2-pass.");
    app.encode.two_pass_enabled = false;
    app.encode.container = app::CONTAINERS.index_of("webp");
    EXPECT_EQ(es::view(app).note, "Animation — silent, no audio stream is written (libwebp).");
    app.encode.container = app::CONTAINERS.index_of("mp3");
    app.encode.apply_tonemapping = true;  // an SDR file: not listed
    EXPECT_EQ(es::view(app).note, "Audio-only mode — video streams are dropped (libmp3lame).");
}

}  // namespace
