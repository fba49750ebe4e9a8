#include "engine/media/probe.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>

#include "platform/path.hpp"
#include "test_support.hpp"

namespace {

using testing::HasSubstr;
using testing::StartsWith;
using testing_support::media;

// Passing no program leaves the choice of ffprobe to the probe itself; ConfiguredProgram covers a
// named one.
Result<MediaInfo, std::string> probe(const std::filesystem::path& path) {
    return MediaInfo::probe(path, std::nullopt);
}

// On failure a default MediaInfo comes back, so the caller's checks still run and fail instead of
// reading a value that is not there.
MediaInfo probe_ok(const std::string& name) {
    auto info = probe(media(name));
    EXPECT_TRUE(info.ok()) << name << ": " << info.error();
    return info.ok() ? info.value() : MediaInfo{};
}

TEST(ProbeFfprobe, SeveralAudioStreamsWithTagsAndASubtitle) {
    auto info = probe_ok("multi.mkv");
    EXPECT_EQ(info.file_name, "multi.mkv");
    EXPECT_EQ(info.path, media("multi.mkv"));
    EXPECT_EQ(info.video_codec, "h264");
    EXPECT_EQ(info.width, 320u);
    EXPECT_EQ(info.height, 180u);
    EXPECT_DOUBLE_EQ(info.fps, 25);
    EXPECT_DOUBLE_EQ(info.duration, 3.023);
    // The delay is the difference of two start times read from decimal text, so it is compared
    // with a tolerance.
    EXPECT_NEAR(info.start_delay, 0.023, 1e-9);
    EXPECT_GT(info.bitrate_kbps, 0u);
    EXPECT_EQ(info.audio_codec, "aac");
    EXPECT_EQ(info.pix_fmt, "yuv420p");
    EXPECT_FALSE(info.high_bit_depth());
    EXPECT_FALSE(info.is_hdr);

    ASSERT_EQ(info.audio_streams.size(), 3u);
    const auto& a = info.audio_streams;
    EXPECT_EQ(a[0].index, 0u);
    EXPECT_EQ(a[0].title, "Commentary");
    EXPECT_EQ(a[0].language, "eng");
    EXPECT_EQ(a[0].channel_layout, "mono");
    EXPECT_EQ(a[0].sample_rate, 48000u);
    EXPECT_EQ(a[1].index, 1u);
    // The untitled track must stay without a title rather than take one from its neighbours.
    EXPECT_FALSE(a[1].title);
    EXPECT_EQ(a[1].channel_layout, "stereo");
    EXPECT_EQ(a[2].index, 2u);
    EXPECT_EQ(a[2].title, "Microphone");
    EXPECT_EQ(a[2].language, "deu");
    EXPECT_EQ(a[2].sample_rate, 44100u);
    EXPECT_EQ(a[0].label(), "Track 0 \u00B7 Commentary \u00B7 eng \u00B7 mono \u00B7 aac");
}

// The sizes expected here are those after the quarter turn, as a viewer sees the picture.
TEST(ProbeFfprobe, DisplayRotationSwapsTheSize) {
    auto info = probe_ok("rotated.mp4");
    EXPECT_EQ(info.width, 240u);
    EXPECT_EQ(info.height, 320u);
    EXPECT_TRUE(info.audio_streams.empty());
    EXPECT_FALSE(info.audio_codec);
}

TEST(ProbeFfprobe, TenBitWithAndWithoutHdrTags) {
    auto hdr = probe_ok("hdr10.mkv");
    EXPECT_EQ(hdr.video_codec, "hevc");
    EXPECT_EQ(hdr.hdr_label, "HDR10 (PQ / SMPTE ST 2084)");
    EXPECT_TRUE(hdr.is_hdr);
    EXPECT_EQ(hdr.color_transfer, "smpte2084");
    EXPECT_EQ(hdr.color_primaries, "bt2020");
    EXPECT_EQ(hdr.pix_fmt, "yuv420p10le");
    EXPECT_TRUE(hdr.high_bit_depth());

    // Without colour tags there is no HDR label, yet the pixel format alone still marks the video
    // as high bit depth.
    auto untagged = probe_ok("untagged10.mkv");
    EXPECT_FALSE(untagged.hdr_label);
    EXPECT_FALSE(untagged.is_hdr);
    EXPECT_FALSE(untagged.color_transfer);
    EXPECT_FALSE(untagged.color_primaries);
    EXPECT_TRUE(untagged.high_bit_depth());
}

TEST(ProbeFfprobe, StartDelayFrameRateAndMissingDuration) {
    auto offset = probe_ok("offset.mkv");
    EXPECT_NEAR(offset.start_delay, 0.5, 1e-9);
    EXPECT_DOUBLE_EQ(offset.duration, 10.5);
    EXPECT_EQ(offset.audio_codec, "flac");

    auto ntsc = probe_ok("ntsc.mp4");
    EXPECT_DOUBLE_EQ(ntsc.fps, 30000.0 / 1001.0);
    // At 30000/1001 frames per second, 90 frames last 90 * 1001 / 30000 = 3.003 seconds.
    EXPECT_DOUBLE_EQ(ntsc.duration, 3.003);
    EXPECT_EQ(ntsc.start_delay, 0);

    // A bare H.264 stream has no container to state a duration, bit rate or start time, so these
    // are 0 while frame rate and size are still known.
    auto raw = probe_ok("raw.h264");
    EXPECT_EQ(raw.duration, 0);
    EXPECT_EQ(raw.bitrate_kbps, 0u);
    EXPECT_EQ(raw.start_delay, 0);
    EXPECT_DOUBLE_EQ(raw.fps, 25);
    EXPECT_EQ(raw.width, 320u);
}

TEST(ProbeFfprobe, FilesWithoutARealVideoStream) {
    for (const char* name : {"cover.mp3", "audio_only.mp3"}) {
        auto info = probe(media(name));
        ASSERT_FALSE(info.ok()) << name;
        EXPECT_EQ(info.error(), "No video stream found") << name;
    }
}

TEST(ProbeFfprobe, UnreadableFilesShowFfprobesReason) {
    struct Case {
        std::filesystem::path path;
        const char* reason;
    };
    // Only the fixed first line and the reason are compared, since ffprobe's own text around the
    // reason can hold the path and other details.
    const Case cases[] = {
        {media("notvideo.mp4"), "Invalid data found when processing input"},
        {media("truncated.mp4"), "Invalid data found when processing input"},
        {media("missing.mp4"), "No such file or directory"},
    };
    for (const auto& c : cases) {
        auto info = probe(c.path);
        ASSERT_FALSE(info.ok()) << c.path;
        EXPECT_THAT(info.error(), StartsWith("ffprobe error:\n")) << c.path;
        EXPECT_THAT(info.error(), HasSubstr(c.reason)) << c.path;
    }
}

TEST(ProbeFfprobe, PathsWithSpacesAndOtherLetters) {
    struct Case {
        std::filesystem::path path;
        std::string name;
    };
    const Case cases[] = {
        // One UTF-8 text each: a plain path from a string literal would read
        // it in the ANSI code page on Windows.
        {media("Vid\u00e9os \u00e9t\u00e9/\u00dcn\u00efc\u00f8d\u00e9 \u0395\u03bb\u03bb\u03b7\u03bd\u03b9\u03ba\u03ac \u65e5\u672c/"
               "Stra\u00dfe clip 1.mp4"),
         "Stra\u00dfe clip 1.mp4"},
        {media("odd [dir] 100% a,b;c&d$e/it's 5:30 = x.mp4"), "it's 5:30 = x.mp4"},
    };
    for (const auto& c : cases) {
        auto info = probe(c.path);
        ASSERT_TRUE(info.ok()) << c.path << ": " << info.error();
        EXPECT_EQ(info->file_name, c.name);
        EXPECT_DOUBLE_EQ(info->duration, 3);
        EXPECT_EQ(info->width, 320u);
    }
}

TEST(ProbeFfprobe, RelativeNamesStayFileNames) {
    testing_support::TempDir dir;
    // ffprobe would take a bare "-dash.mp4" for an option and "concat:" for a protocol prefix.
    // Both must be treated as plain file names.
    std::filesystem::copy_file(media("plain.mp4"), dir / "-dash.mp4");
    std::filesystem::copy_file(media("plain.mp4"), dir / "concat:clip.mp4");
    auto previous = std::filesystem::current_path();
    std::filesystem::current_path(dir.path());
    auto dash = probe("-dash.mp4");
    auto concat = probe("concat:clip.mp4");
    // The working directory belongs to the whole process, so it is put back before the first
    // ASSERT, which could leave the test early, and before the temporary directory goes away.
    std::filesystem::current_path(previous);
    ASSERT_TRUE(dash.ok()) << dash.error();
    // The caller's relative path is kept in the result, although ffprobe is given an absolute one
    // (see CommandArguments).
    EXPECT_EQ(dash->path, "-dash.mp4");
    EXPECT_EQ(dash->file_name, "-dash.mp4");
    ASSERT_TRUE(concat.ok()) << concat.error();
    EXPECT_DOUBLE_EQ(concat->duration, 3);
}

TEST(ProbeFfprobe, ConfiguredProgram) {
    auto real = MediaInfo::probe(media("plain.mp4"), platform::path_to_utf8(testing_support::real_tool("ffprobe")));
    ASSERT_TRUE(real.ok()) << real.error();
    EXPECT_EQ(real->audio_codec, "aac");

    testing_support::TempDir dir;
    auto missing = MediaInfo::probe(media("plain.mp4"), platform::path_to_utf8(dir / "no-ffprobe"));
    ASSERT_FALSE(missing.ok());
    // The middle of the message is left unchecked and only its fixed start and end are compared.
    EXPECT_THAT(missing.error(), StartsWith("Failed to launch ffprobe: "));
    EXPECT_THAT(missing.error(), testing::EndsWith(")\nMake sure ffprobe is installed and on PATH."));
}

TEST(ProbeFfprobe, InvalidUnicodePath) {
    // The byte 0xff cannot occur in UTF-8. The message lacks the "ffprobe error:" line, unlike
    // errors that ffprobe itself reports.
    auto info = probe(std::filesystem::path("/tmp/bad\xff name.mp4"));
    ASSERT_FALSE(info.ok());
    EXPECT_EQ(info.error(), "Path contains invalid Unicode");
}

// A stand-in program shows what the probe does with each kind of answer.
TEST(ProbeFfprobe, AnswersOfAStandInProgram) {
    struct Case {
        const char* steps;
        std::string message;
    };
    // Steps are separated by "|". A failing exit shows the program's error output, with invalid
    // bytes replaced by U+FFFD (EF BF BD). A signal is named only if there was no error output:
    // signal 9 alone gives "terminated by signal 9", while signal 11 after some text shows just
    // that text. After exit 0 the output is parsed, and even a well-formed answer fails when it
    // lists no video stream.
    const Case cases[] = {
        {"exit:1", "ffprobe error:\n"},
        {"out:{}|err:bad \xff input\n|exit:2", "ffprobe error:\nbad \xEF\xBF\xBD input\n"},
        {"signal:9", "ffprobe error:\nterminated by signal 9"},
        {"err:segfault ahead\n|signal:11", "ffprobe error:\nsegfault ahead\n"},
        {"out:{\"streams\": []}|exit:0", "Could not parse ffprobe JSON: missing field `format` at line 1 column 15"},
        {"out:not json|exit:0",
         "Could not parse ffprobe JSON: syntax error while parsing value - invalid literal at line 1 column 2"},
        {"out:{\"streams\": [], \"format\": {}}|exit:0", "No video stream found"},
    };
    auto fake = platform::path_to_utf8(testing_support::tool("fake_tool"));
    for (const auto& c : cases) {
        testing_support::ScopedEnv steps("FAKE_TOOL_STEPS", c.steps);
        auto info = MediaInfo::probe(media("plain.mp4"), fake);
        ASSERT_FALSE(info.ok()) << c.steps;
        EXPECT_EQ(info.error(), c.message) << c.steps;
    }
}

TEST(ProbeFfprobe, CommandArguments) {
    testing_support::TempDir dir;
    auto record = dir / "record.txt";
    // The exit code does not matter here, because the call is recorded either way; the failed
    // probe is expected.
    testing_support::ScopedEnv steps("FAKE_TOOL_STEPS", "exit:1");
    testing_support::ScopedEnv file("FAKE_TOOL_RECORD", record);
    auto info = MediaInfo::probe(media("plain.mp4"), platform::path_to_utf8(testing_support::tool("fake_tool")));
    ASSERT_FALSE(info.ok());
    auto recorded = testing_support::read_file(record);
    // The record lists the arguments first and the environment after an "env" line; only the first
    // part is wanted.
    auto argv = recorded.substr(0, recorded.find("env\n"));
    // Searching from offset 5 skips the first five characters and the rest of the line found
    // there, so the comparison begins at the first argument after the program.
    EXPECT_EQ(argv.substr(argv.find('\n', 5) + 1),
              "-v\nerror\n-print_format\njson\n-show_format\n-show_streams\n" +
                  platform::path_to_utf8(std::filesystem::absolute(media("plain.mp4"))) + "\n");
}

}  // namespace

namespace {

// Takes the full 20 s limit of the probe.
TEST(ProbeFfprobe, SilentProgramIsKilledAtTheLimit) {
    testing_support::ScopedEnv steps("FAKE_TOOL_STEPS", "hang");
    auto info = MediaInfo::probe(media("plain.mp4"), platform::path_to_utf8(testing_support::tool("fake_tool")));
    ASSERT_FALSE(info.ok());
    // The time limit has its own message, not the "terminated by signal" text that a killed
    // program gives in the table above.
    EXPECT_EQ(info.error(),
              "ffprobe gave no answer after 20 s reading the file.\nIs the drive or network share it is on still connected?");
}

}  // namespace
