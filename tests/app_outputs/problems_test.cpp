/*
 * Checks the sentences that tell a user why an export can't run, and the topic each is filed
 * under. A scene owns a valid plain export; a test changes a few of its values, has it build the
 * borrowed inputs and compares the resulting list, order included. A large table covers single
 * groups of problems, and separate tests cover the order between groups, fonts and quoted model
 * paths. The last test covers the wording of failed command checks, which are built from finished
 * jobs instead of a scene.
 */
#include <functional>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "app/ops/problems.hpp"
#include "test_support.hpp"

namespace {

using app::Problem;
using app::ProblemTopic;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::Pair;
constexpr auto General = ProblemTopic::General;
constexpr auto Sizes = ProblemTopic::FrameSizes;
constexpr auto Folder = ProblemTopic::OutputFolder;

// Owned values that one ProblemInputs points into.
struct Scene {
    // Must stay declared before output_dir, which is initialised from it. The folder exists, so an
    // unchanged scene has no folder problem.
    testing_support::TempDir dir;
    OutputMode mode = OutputMode::Video{};
    std::string container = "mp4", video = "libx264", audio = "aac";
    std::string output_dir = dir.path().string();
    std::string input = "/clips/plain.mp4";
    bool tonemap = false;
    MediaInfo media;
    // The default clip is the whole 3 s file. At the 25 fps set below, one frame lasts 40 ms,
    // which is the shortest clip accepted without a complaint.
    double in = 0, out = 3;
    std::vector<AudioTrack> tracks{AudioTrack{}};
    std::vector<std::string> models;
    std::vector<framing::FrameVariant> variants;
    // Indices into variants. The single empty entry means that no frame size is in use, and size()
    // drops it when it adds the first one.
    std::vector<std::optional<std::size_t>> exported{std::nullopt};
    std::vector<app::OutputJob> jobs;
    bool video_filter = false;
    std::vector<std::string> filters;
    // Empty until a test fills it, which the checks see as a null pointer: no tool check has
    // finished yet.
    std::optional<ToolCheck> tools;
    app::BarsStatus bars;
    std::vector<TextBox> texts;
    // Stays empty unless a test describes where a stream copy would start.
    std::optional<media::CopyRange> copy;
    bool key_frames_pending = false;

    // A small source with one mono AAC track, matching the default track list, so that a test only
    // has to state what differs.
    Scene() {
        media.width = 320;
        media.height = 240;
        media.fps = 25;
        media.duration = 3;
        media.audio_streams.push_back(AudioStreamInfo{"aac", {}, {}, "mono", 48000, 0});
    }
    // Points a fresh set of inputs at the current members on each call, so a test may change the
    // scene and ask again.
    std::vector<Problem> problems() const {
        app::ProblemInputs in;
        in.mode = &mode;
        in.container = container;
        in.video_codec = video;
        in.audio_codec = audio;
        in.output_dir = output_dir;
        in.input = input;
        in.tonemap = tonemap;
        in.media = &media;
        // The local inputs object hides the member of the same name, hence the explicit this.
        in.in_secs = this->in;
        in.out_secs = out;
        in.tracks = tracks;
        in.models = models;
        in.variants = variants;
        in.exported = exported;
        in.bounds = framing::PictureBounds{std::nullopt, media.width, media.height};
        in.jobs = jobs;
        in.some_video_filter = video_filter;
        in.filters_in_use = filters;
        // Passes null when no check exists, which differs from a check whose listings are empty.
        in.tools = tools ? &*tools : nullptr;
        in.bars = bars;
        in.texts = texts;
        in.copy = copy;
        in.key_frames_pending = key_frames_pending;
        return app::export_problems(in);
    }
    // Adds an enabled frame size together with its job, as a regenerated export would have them.
    // Variants, exported indices and jobs have to agree, so tests go through here and don't fill
    // the lists themselves.
    void size(std::string name, std::string suffix, bool trim = false, std::optional<std::uint32_t> height = {}) {
        framing::FrameVariant v;
        v.name = std::move(name);
        v.suffix = std::move(suffix);
        v.enabled = true;
        v.trim_bars = trim;
        v.height = height;
        // Only the initial placeholder is removed; on later calls the entries are real indices and
        // stay.
        if (exported.size() == 1 && !exported[0]) exported.clear();
        // Taken before the variant is appended, so the size is the index it is about to get: 0 for
        // the first, 1 for the second.
        exported.push_back(variants.size());
        variants.push_back(v);
        app::OutputJob job;
        job.variant = variants.size() - 1;
        job.name = variants.back().name;
        // The name comes from the variant's own naming code, so equal tags really lead to equal
        // file names, such as clip_000000_000003_00000000_x.mp4.
        job.file_name = variants.back().filename("clip_000000_000003_00000000.mp4");
        jobs.push_back(job);
    }
};

// A tool check whose three listings have all been read. An empty list here means the build has
// none of that kind, not that the answer is unknown. Hardware results stay unset.
ToolCheck listing(std::vector<std::string> encoders, std::vector<std::string> filters, std::vector<std::string> muxers) {
    ToolCheck check;
    check.encoders = NameSet(encoders.begin(), encoders.end());
    check.filters = NameSet(filters.begin(), filters.end());
    check.muxers = NameSet(muxers.begin(), muxers.end());
    return check;
}

// The baseline for the tests below: if the plain scene had a problem of its own, it would turn up
// in their lists too.
TEST(ExportProblems, NoneForAPlainExport) {
    Scene s;
    s.size("Original", "");
    EXPECT_THAT(s.problems(), IsEmpty());
}

// One table row: a label printed on failure, a change to a fresh scene, and the full list of
// problems expected in order.
struct Case {
    std::string what;
    std::function<void(Scene&)> set_up;
    std::vector<Problem> expected;
};

// Rows with an empty expected list matter as much as the others, since they fix where a check must
// stay silent.
TEST(ExportProblems, EachGroupWithItsSentenceAndTopic) {
    const Case cases[] = {
        {"webm with libx264 and aac",
         [](Scene& s) { s.container = "webm"; },
         {{General, "WEBM does not support video codec 'libx264' (allowed: libvpx-vp9, copy)"},
          {General, "WEBM does not support audio codec 'aac' (allowed: libopus, copy)"}}},
        {"mov with libopus",
         [](Scene& s) { s.container = "mov"; s.audio = "libopus"; },
         {{General, "MOV does not support audio codec 'libopus' (allowed: aac, copy)"}}},
        {"mp4 with vp9",
         [](Scene& s) { s.video = "libvpx-vp9"; },
         {{General, "MP4 does not support video codec 'libvpx-vp9' (allowed: libx264, libx265, h264_nvenc, hevc_nvenc, "
                    "h264_qsv, hevc_qsv, h264_amf, hevc_amf, copy)"}}},
        {"mkv takes anything", [](Scene& s) { s.container = "mkv"; s.video = "libvpx-vp9"; s.audio = "libopus"; }, {}},
        {"copy goes anywhere", [](Scene& s) { s.container = "webm"; s.video = "copy"; s.audio = "copy"; }, {}},
        {"missing folder with a double quote, and a quoted source",
         [](Scene& s) {
             // The folder is both missing and quoted, which gives two separate sentences with the
             // one about the source between them. The two texts left empty in the row are filled
             // in by the loop, as the temporary path isn't known here.
             s.output_dir = (s.dir.path() / "gone \"x\"").string();
             s.input = "/clips/say \"hi\".mp4";
         },
         {{Folder, ""},
          {General, "The input file's path contains a double quote, which the command can't carry: /clips/say \"hi\".mp4"},
          {General, ""}}},
        {"no folder at all is fine", [](Scene& s) { s.output_dir.clear(); }, {}},
        // A video copy of a long-GOP source: the key frames come from the frame index.
        {"copy while the key frames are looked up",
         [](Scene& s) { s.video = "copy"; s.container = "mkv"; s.key_frames_pending = true; },
         {{General, "Still looking up the key frames \u2014 a moment"}}},
        {"copy from between key frames into mkv",
         [](Scene& s) {
             s.video = "copy";
             s.container = "mkv";
             s.in = 2.5;
             // IN at 2.5 lies between frames; the next one starts at 63 / 25 = 2.52. The copy has
             // to begin at the key frame at 2.0, and 2.5 - 2.0 gives the 0.500 s in the sentence.
             s.copy = media::CopyRange{2.52, 2.0, 2.0, 26};
         },
         {{General, "A stream copy can only start at a key frame, so this one would start at 00:00:02.000, "
                    "0.500 s before IN \u2014 move IN there or pick a video codec"}}},
        {"copy from between key frames into mp4, which hides the frames before IN",
         [](Scene& s) { s.video = "copy"; s.in = 2.5; s.copy = media::CopyRange{2.52, 2.0, 2.5, 26, false}; }, {}},
        {"copy from a key frame",
         [](Scene& s) { s.video = "copy"; s.container = "mkv"; s.in = 2.0; s.copy = media::CopyRange{2.0, 2.0, 2.0, 38}; },
         {}},
        {"copy of a range without a frame: the run fails as an encode does",
         [](Scene& s) { s.video = "copy"; s.container = "mkv"; s.in = 2.9; s.copy = media::CopyRange{{}, 0.0, 0.0, 0}; },
         {}},
        {"no key frame known: nothing to say",
         [](Scene& s) { s.video = "copy"; s.container = "mkv"; s.in = 2.5; s.copy = media::CopyRange{}; }, {}},
        {"an encode never waits for key frames",
         [](Scene& s) { s.container = "mkv"; s.in = 2.5; s.copy = media::CopyRange{2.52, 2.0, 2.0, 26}; }, {}},
        {"two tracks share a missing model",
         [](Scene& s) {
             // Tracks refer to a model by its index in this list. Both use index 0, so they share
             // one sentence that names the two of them.
             s.models = {"/nowhere/voice.rnnn"};
             AudioTrack t;
             t.settings.denoise_model = 0;
             t.stream = 1;
             s.tracks = {t, t};
             s.tracks[1].stream = 2;
             s.audio = "libopus";
         },
         {{General, "The denoise model for track #1, #2 is missing: /nowhere/voice.rnnn — re-add it under FFmpeg paths"}}},
        {"models are not looked at for GIF",
         [](Scene& s) {
             // The same kind of missing model as in the row before, but a GIF carries no sound, so
             // it must not block the export.
             s.models = {"/nowhere/voice.rnnn"};
             s.tracks[0].settings.denoise_model = 0;
             s.mode = OutputMode::Gif{};
             s.container = "gif";
         },
         {}},
        {"a model index outside the list", [](Scene& s) { s.tracks[0].settings.denoise_model = 3; }, {}},
        {"IN = OUT", [](Scene& s) { s.in = s.out = 1; },
         {{General, "The clip is shorter than one frame (0 ms) — move OUT further from IN"}}},
        {"a 20 ms clip reads 20, not 2e+01", [](Scene& s) { s.in = 1; s.out = 1.02; },
         {{General, "The clip is shorter than one frame (20 ms) — move OUT further from IN"}}},
        {"exactly one frame is long enough", [](Scene& s) { s.in = 1; s.out = 1.04; }, {}},
        {"mp3 of a file without audio reports no short clip",
         [](Scene& s) {
             // With IN equal to OUT a video would also be called too short. Here the missing audio
             // is the only thing reported.
             s.mode = OutputMode::AudioOnly{};
             s.container = "mp3";
             s.audio = "libmp3lame";
             s.media.audio_streams.clear();
             s.tracks.clear();
             s.in = s.out = 1;
         },
         {{General, "This file has no audio, so there is nothing to write to an mp3"}}},
        {"tags equal ignoring case",
         [](Scene& s) { s.size("YouTube", "YT"); s.size("Shorts", "yt"); },
         {{Sizes, "Frame sizes YouTube and Shorts would both write clip_000000_000003_00000000_yt.mp4 — give one of them "
                  "a different tag"}}},
        {"three equal tags give two sentences, each against the first",
         [](Scene& s) { s.size("A", "x"); s.size("B", "x"); s.size("C", "x"); },
         {{Sizes, "Frame sizes A and B would both write clip_000000_000003_00000000_x.mp4 — give one of them a different tag"},
          {Sizes, "Frame sizes A and C would both write clip_000000_000003_00000000_x.mp4 — give one of them a different tag"}}},
        {"a tag that would leave the output folder",
         [](Scene& s) { s.size("Wide", "../up"); },
         {{Sizes, "Frame size \"Wide\": the file-name tag \"../up\" may hold only the letters a–z and A–Z, digits, \"-\" "
                  "and \"_\"."}}},
        {"black bars still being measured",
         [](Scene& s) { s.size("Wide", "w", true); },
         {{General, "Still measuring the black bars — a moment"}}},
        {"black bars measured", [](Scene& s) { s.size("Wide", "w", true); s.bars.kind = app::BarsStatus::Kind::Ready; }, {}},
        {"black bars failed",
         [](Scene& s) {
             // Only sizes that crop black bars depend on the measurement, so the sentence lists
             // Wide and Tall but not Plain.
             s.size("Wide", "w", true);
             s.size("Plain", "p");
             s.size("Tall", "t", true);
             s.bars = {app::BarsStatus::Kind::Failed, "ffmpeg exited with code 1"};
         },
         {{Sizes, "Couldn't find the black bars: ffmpeg exited with code 1 — untick Crop black bars on Wide, Tall"}}},
        {"copy with an unscaled whole frame and no text", [](Scene& s) { s.video = "copy"; s.size("Same", ""); }, {}},
        {"copy with text",
         [](Scene& s) {
             // No frame size is in use, so text is the only reason and the topic stays General.
             s.video = "copy";
             s.video_filter = true;
             s.filters = {"drawbox", "drawtext"};
         },
         {{General, "Video codec 'copy' cannot be filtered — text needs a real encoder"}}},
        {"copy with tone-mapping, a scaled size and text",
         [](Scene& s) {
             s.video = "copy";
             s.tonemap = true;
             // Only Half has a height and needs scaling; Same keeps the source size and isn't
             // named. Since a frame size is among the reasons, the topic becomes FrameSizes, and
             // all reasons share one sentence.
             s.size("Half", "h", false, 120);
             s.size("Same", "s");
             s.video_filter = true;
             s.filters = {"zscale", "scale", "drawtext"};
         },
         {{Sizes, "Video codec 'copy' cannot be filtered — HDR tonemapping and frame size Half and text needs a real encoder"}}},
        {"audio copy of one plain track", [](Scene& s) { s.audio = "copy"; }, {}},
        {"audio copy of a levelled track",
         [](Scene& s) {
             s.audio = "copy";
             // A single track can be copied only while nothing has to filter it. Levelling is
             // enough to rule that out.
             s.tracks[0].settings.level_mode = LevelMode::Loudnorm;
         },
         {{General, "Audio codec 'copy' cannot be filtered — the track's filters needs a real encoder"}}},
        {"audio copy of two tracks",
         [](Scene& s) {
             s.audio = "copy";
             // The second track is plain too: mixing by itself needs an encoder, whatever the
             // settings of the tracks.
             s.tracks.push_back(AudioTrack{{}, 1});
         },
         {{General, "Audio codec 'copy' cannot be filtered — mixing two or more tracks needs a real encoder"}}},
        {"audio copy does not matter for GIF",
         [](Scene& s) {
             // The same two tracks as in the row before, which a GIF never uses.
             s.audio = "copy";
             s.tracks.push_back(AudioTrack{{}, 1});
             s.mode = OutputMode::Gif{};
             s.container = "gif";
         },
         {}},
        {"GPU encoder before any check", [](Scene& s) { s.video = "h264_nvenc"; },
         {{General, "Still checking whether h264_nvenc runs on this machine"}}},
        {"GPU encoder that fails",
         [](Scene& s) {
             s.video = "h264_nvenc";
             // An empty check has no listings, so the failed hardware trial is the only thing it
             // can report.
             s.tools.emplace();
             s.tools->hardware = std::vector<std::pair<std::string, HwSupport>>{
                 {"h264_nvenc", HwSupport{HwSupport::Fails{"Cannot load libcuda.so.1"}}}};
         },
         {{General, "h264_nvenc can't run on this machine: Cannot load libcuda.so.1 — pick another video codec"}}},
        {"GPU encoder absent from the build (AMF on Debian)",
         [](Scene& s) {
             s.video = "h264_amf";
             // The build lists another GPU encoder but not this one. That is reported in place of
             // "Still checking", even though no hardware result is present.
             s.tools = listing({"libx264", "aac", "h264_nvenc"}, {}, {"mp4"});
         },
         {{General, "This FFmpeg build has no 'h264_amf' encoder"}}},
        {"build lacking muxer, encoders and filters",
         [](Scene& s) {
             // Each listing lacks something: the muxer comes first, then the encoder, then the
             // filters. Missing filters share one sentence in the order they are used, and scale
             // is left out because the build has it. The muxer is looked up by FFmpeg's name,
             // matroska, not by the extension.
             s.container = "mkv";
             s.audio = "libopus";
             s.filters = {"scale", "loudnorm", "drawtext"};
             s.tools = listing({"libx264"}, {"scale"}, {"mp4"});
         },
         {{General, "This FFmpeg build cannot write mkv files (no 'matroska' muxer) — pick another container"},
          {General, "This FFmpeg build has no 'libopus' encoder"},
          {General, "This FFmpeg build lacks filters this export needs: loudnorm, drawtext"}}},
        {"GIF checks only the gif encoder",
         [](Scene& s) {
             s.mode = OutputMode::Gif{};
             s.container = "gif";
             // The encoder list is empty, yet libx264 and aac aren't reported: in this mode the
             // codecs chosen for video don't count.
             s.tools = listing({}, {}, {"gif"});
         },
         {{General, "This FFmpeg build has no 'gif' encoder"}}},
        {"WebP checks libwebp",
         [](Scene& s) {
             s.mode = OutputMode::WebP{};
             s.container = "webp";
             // The video encoders are present here and still don't help, as WebP needs its own.
             s.tools = listing({"libx264", "aac"}, {}, {"webp"});
         },
         {{General, "This FFmpeg build has no 'libwebp' encoder"}}},
        {"listings that could not be read add nothing",
         [](Scene& s) {
             s.audio = "libopus";
             s.filters = {"loudnorm"};
             // A check that finished without readable listings. Unlike an empty listing, it can't
             // show that anything is absent, so the export isn't blocked.
             s.tools.emplace();
         },
         {}},
    };
    for (const Case& c : cases) {
        // A new scene for each row, so no change carries over to the next.
        Scene s;
        c.set_up(s);
        // Copied because the table is const and the folder row still needs its texts.
        auto expected = c.expected;
        // The folder case names paths of its own temporary folder.
        if (c.what.starts_with("missing folder")) {
            // Positions 0 and 2 are the two folder sentences; the one at 1 is about the source and
            // is already complete.
            expected[0].second = "The output folder doesn't exist: " + s.output_dir;
            expected[2].second =
                "The output folder's path contains a double quote, which the command can't carry: " + s.output_dir;
        }
        // Compares the whole vector, so an extra, missing or reordered problem fails the row.
        EXPECT_EQ(s.problems(), expected) << c.what;
    }
}

// Breaks many things at once to fix the order of the groups: codecs, folder, clip length, frame
// sizes, black bars, GPU encoder, then what the build lacks. Only the starts of most sentences are
// compared, as the table above covers their full wording.
TEST(ExportProblems, GroupsComeInTheirFixedOrder) {
    Scene s;
    s.container = "webm";
    s.video = "h264_nvenc";
    s.output_dir = (s.dir / "missing").string();
    s.in = s.out = 2;
    // Both sizes get the tag x, which makes the names clash; only the first crops black bars,
    // which adds the measuring sentence.
    s.size("A", "x", true);
    s.size("B", "x");
    s.filters = {"scale", "loudnorm"};
    // The GPU encoder is listed but has no hardware result, so it is still being checked and not
    // reported as absent. The webm muxer and the loudnorm filter are missing on purpose.
    s.tools = listing({"h264_nvenc", "aac"}, {"scale"}, {"mp4"});
    std::vector<std::string> texts;
    for (const auto& [topic, text] : s.problems()) texts.push_back(text);
    EXPECT_THAT(texts, ElementsAre(::testing::StartsWith("WEBM does not support video codec 'h264_nvenc'"),
                                   ::testing::StartsWith("WEBM does not support audio codec 'aac'"),
                                   ::testing::StartsWith("The output folder doesn't exist"),
                                   ::testing::StartsWith("The clip is shorter than one frame"),
                                   ::testing::StartsWith("Frame sizes A and B would both write"),
                                   "Still measuring the black bars — a moment",
                                   "Still checking whether h264_nvenc runs on this machine",
                                   ::testing::StartsWith("This FFmpeg build cannot write webm files"),
                                   "This FFmpeg build lacks filters this export needs: loudnorm"));
}

// A font can vanish between being picked and being exported. The test loads a copy of a font and
// then deletes the file.
TEST(ExportProblems, FontsAreNamedLastAndOnce) {
    testing_support::TempDir fonts;
    const auto copy = fonts / "gone.ttf";
    std::filesystem::copy_file("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", copy);
    auto face = fonts::load(copy);
    ASSERT_TRUE(face) << face.error();
    // Has to come after the load, which needs the file. The loaded face keeps its name and path,
    // and both appear in the sentence.
    std::filesystem::remove(copy);
    Scene s;
    // A codec set that WEBM accepts, so no container problem joins the list.
    s.container = "webm";
    s.video = "libvpx-vp9";
    s.audio = "libopus";
    TextBox box = TextBox::new_at(0.5f, 0.5f, 4.0f / 3.0f, *face.value());
    box.text = "Hello";
    TextBox blank = box;
    blank.text = " \t ";
    // Three boxes with the same face must give one sentence, not one for each box.
    s.texts = {box, blank, box};
    // The empty clip adds an earlier problem, which shows that the font comes after it.
    s.in = s.out = 1;
    const std::string font_sentence = "The font " + face.value()->name + " is no longer installed (" + copy.string() +
                                      ") — pick another in the Text window";
    EXPECT_THAT(s.problems(), ElementsAre(Pair(General, ::testing::StartsWith("The clip is shorter")),
                                          Pair(General, font_sentence)));
    // Sound alone draws no text and has no frames, so the font and the clip length both stop
    // mattering. The scene still has its audio stream, so nothing is left to report.
    s.mode = OutputMode::AudioOnly{};
    s.container = "mp3";
    s.audio = "libmp3lame";
    EXPECT_THAT(s.problems(), IsEmpty());
}

// Fonts with a double quote in their path never load; models are only paths.
TEST(ExportProblems, AModelPathWithADoubleQuoteIsRefused) {
    Scene s;
    const auto model = s.dir / "a\"b.rnnn";
    // The file has to exist, or the model would be reported as missing instead.
    testing_support::write_file(model, "x");
    s.models = {model.string()};
    s.tracks = {AudioTrack{}, AudioTrack{}};
    s.tracks[0].settings.denoise_model = 0;
    // Both tracks use the one model, and the quote is still reported once.
    s.tracks[1].settings.denoise_model = 0;
    s.tracks[1].stream = 1;
    EXPECT_EQ(s.problems(), (std::vector<Problem>{{General, "The denoise model's path contains a double quote, which the "
                                                            "command can't carry: " + model.string()}}));
}

// Builds a job that has only a name and its check results, one for each command. An empty entry is
// a command that passed; a text is the reason it failed.
app::OutputJob job(std::string name, std::vector<std::optional<std::string>> verdicts) {
    app::OutputJob j;
    j.name = std::move(name);
    for (auto& v : verdicts) j.verdicts.push_back(preflight::Verdict{std::move(v)});
    return j;
}

// Each job gives at most one sentence, for its first failing command: "Both fail" reports pass 1
// and not pass 2. Jobs without results, or with only passes, add nothing. The pass number appears
// only where a job has more than one command.
TEST(CheckFailures, Wording) {
    const std::vector<app::OutputJob> jobs{
        job("Original", {"The source file is gone"}),
        job("Unchecked", {}),
        job("Two pass", {std::nullopt, "This FFmpeg build has no 'libx264' encoder"}),
        job("Both fail", {"first", "second"}),
        job("Fine", {std::nullopt, std::nullopt}),
    };
    EXPECT_THAT(app::check_failures(jobs, false, false),
                ElementsAre("The source file is gone", "pass 2: This FFmpeg build has no 'libx264' encoder", "pass 1: first"));
    // With the last argument true each sentence also starts with the name of its output, so that
    // several outputs can be told apart.
    EXPECT_THAT(app::check_failures(jobs, false, true),
                ElementsAre("Original output: The source file is gone",
                            "Two pass output: pass 2: This FFmpeg build has no 'libx264' encoder",
                            "Both fail output: pass 1: first"));
    // With the second argument true the same failing jobs give no sentences at all.
    EXPECT_THAT(app::check_failures(jobs, true, true), IsEmpty());
}

}  // namespace
