// GPU encoder tests: the real ffmpeg on a machine without a GPU, software
// encoders standing in for working ones, and fake tools for the rest.
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "engine/ffmpeg/encoders.hpp"
#include "engine/media/tools.hpp"
#include "test_support.hpp"

namespace {

using testing::ElementsAre;
using testing::StartsWith;
using testing_support::ScopedEnv;
using testing_support::real_tool;
using testing_support::tool;

// Flattens the result to one string so that the tables can compare it directly. "works" without
// the suffix means that only 8-bit encoding succeeded.
std::string outcome(const HwSupport& support) {
    if (const auto* works = std::get_if<HwSupport::Works>(&support.value)) return works->ten_bit ? "works 10-bit" : "works";
    return "fails: " + std::get<HwSupport::Fails>(support.value).reason;
}

// The last status line of a test encode that wrote its frames.
#define ENCODED "err:frame=    5 fps=0.0 q=-1.0 Lsize=N/A time=00:00:00.13 bitrate=N/A speed=1.2x    \r\n"

// Holds the quality at 23, so rows differ only by encoder and preset.
std::vector<std::string> quality_args(const char* encoder, const char* preset) {
    return ffmpeg::video_quality_args(encoder, 23, preset);
}

// The family decides which encoders probe_hardware tests one after another. A name without an
// underscore, or with nothing after it, has the empty family.
TEST(EncoderFamily, TextAfterTheLastUnderscore) {
    EXPECT_EQ(media::encoder_family("h264_nvenc"), "nvenc");
    EXPECT_EQ(media::encoder_family("hevc_qsv"), "qsv");
    EXPECT_EQ(media::encoder_family("a_b_amf"), "amf");
    EXPECT_EQ(media::encoder_family("libx264"), "");
    EXPECT_EQ(media::encoder_family("odd_"), "");
}

// Needs a real ffmpeg that knows these encoders, and a machine without NVIDIA driver or Quick
// Sync; on others the first two rows fail. A reason gives the cause in plain words, then ffmpeg's
// own line in parentheses with the address removed from its prefix.
TEST(TryEncoder, RealFfmpegWithoutGpuAndSoftwareStandIns) {
    const auto ffmpeg = real_tool("ffmpeg");
    struct Case {
        const char* encoder;
        std::vector<std::string> args;
        const char* outcome;
    } cases[] = {
        {"h264_nvenc", quality_args("h264_nvenc", "p4"), "fails: No NVIDIA driver ([h264_nvenc] Cannot load libcuda.so.1)"},
        {"hevc_qsv", quality_args("hevc_qsv", "medium"),
         "fails: No Intel GPU with Quick Sync ([hevc_qsv] Error initializing an internal MFX session: unsupported (-3))"},
        // p010le becomes yuv420p10le: 10-bit input is kept.
        {"libx264", quality_args("libx264", "ultrafast"), "works 10-bit"},
        // p010le becomes yuvj420p: an 8-bit fallback.
        {"mjpeg", {}, "works"},
        // The 10-bit run itself fails: High profile takes no 10-bit input.
        {"libx264", {"-preset ultrafast -profile:v high"}, "works"},
        {"no_such_encoder", {}, "fails: Unknown encoder 'no_such_encoder'"},
    };
    for (const auto& c : cases) EXPECT_EQ(outcome(media::try_encoder(ffmpeg, c.encoder, c.args)), c.outcome) << c.encoder;
}

// The nvenc entries are separated by other families and one is repeated. The results must still
// come back in the order given, one for each entry, with the repeated name kept.
TEST(ProbeHardware, FamiliesSideBySideResultInGivenOrder) {
    std::vector<std::pair<std::string, std::vector<std::string>>> encoders = {
        {"h264_nvenc", quality_args("h264_nvenc", "p4")},
        {"hevc_qsv", quality_args("hevc_qsv", "medium")},
        {"libx264", quality_args("libx264", "ultrafast")},
        {"hevc_nvenc", quality_args("hevc_nvenc", "p4")},
        {"h264_nvenc", quality_args("h264_nvenc", "p4")},
    };
    auto results = media::probe_hardware(real_tool("ffmpeg").string(), encoders);
    std::vector<std::string> seen;
    for (const auto& [name, support] : results) seen.push_back(name + ": " + outcome(support));
    EXPECT_THAT(seen,
                ElementsAre("h264_nvenc: fails: No NVIDIA driver ([h264_nvenc] Cannot load libcuda.so.1)",
                            "hevc_qsv: fails: No Intel GPU with Quick Sync ([hevc_qsv] Error initializing an internal "
                            "MFX session: unsupported (-3))",
                            "libx264: works 10-bit",
                            "hevc_nvenc: fails: No NVIDIA driver ([hevc_nvenc] Cannot load libcuda.so.1)",
                            "h264_nvenc: fails: No NVIDIA driver ([h264_nvenc] Cannot load libcuda.so.1)"));
    // Without a program and without encoders there is simply nothing to report.
    EXPECT_TRUE(media::probe_hardware(std::nullopt, {}).empty());
}

TEST(TestEncode, CommandLine) {
    testing_support::TempDir dir;
    auto record = dir / "argv.txt";
    ScopedEnv recording("FAKE_TOOL_RECORD", record.c_str());
    // The fake has to print a full progress line, because a run that merely exits with 0 counts as
    // failed.
    ScopedEnv steps("FAKE_TOOL_STEPS", ENCODED);
    // Each string may hold several arguments, split at white space. The double space and the empty
    // string must not produce empty arguments, and the bytes E3 80 80, the ideographic space
    // U+3000, separate too.
    auto run = media::test_encode(tool("fake_tool"), "h264_nvenc", {"-rc vbr  -cq 23", "", "-preset\xE3\x80\x80p4"}, true);
    ASSERT_TRUE(run.ok()) << run.error();
    // On success the caller gets ffmpeg's messages, in which try_encoder can look for the warning
    // about a changed pixel format.
    EXPECT_THAT(*run, StartsWith("frame=    5 "));
    std::string text = testing_support::read_file(record);
    // The recorded environment follows the arguments and differs between machines, so it is cut
    // off.
    std::string argv = text.substr(0, text.find("env\n"));
    // Searching from offset 5 skips the heading line, so the newline found ends the program's path
    // and the arguments start after it. The path is left out because it depends on the build
    // folder.
    EXPECT_EQ(argv.substr(argv.find('\n', 5) + 1),
              "-hide_banner\n-nostdin\n-loglevel\nwarning\n-stats\n-filter_complex\ncolor=c=black:s=1280x720:r=30\n-frames:v\n5\n"
              "-an\n-c:v\nh264_nvenc\n-pix_fmt\np010le\n-rc\nvbr\n-cq\n23\n-preset\np4\n-f\nnull\n-\n");
}

// The reason comes from the most telling source there is: a known cause with its line, else an
// unindented message, else the exit status. So "some new complaint" is preferred to the later
// "Conversion failed!", which is used only when it stands alone. In the last row the progress is
// rewritten after a carriage return and ends at 3 of 5 frames, which fails despite exit 0.
TEST(TestEncode, FailureReasons) {
    struct Case {
        const char* steps;
        const char* reason;
    } cases[] = {
        // The table row decides, not the order in the text.
        {"err:[h264_nvenc @ 0x1] Unsupported device\n[h264_nvenc @ 0x1] No capable devices found\n"
         "Error initializing output stream 0:0 -- Error while opening encoder\n|exit:1",
         "No NVIDIA GPU that can encode ([h264_nvenc] No capable devices found)"},
        // A needle outside the telling line, in capitals.
        {"err:  CANNOT LOAD NVCUDA.DLL\n[h264_nvenc @ 0x2] Failed loading nvcuda.\n|exit:1",
         "No NVIDIA driver ([h264_nvenc] Failed loading nvcuda.)"},
        {"err:[h264_nvenc @ 0x3] Driver does not support the required nvenc API version. Required: 12.0 Found: 11.1\n"
         "|exit:1",
         "The NVIDIA driver is older than this FFmpeg needs \xE2\x80\x94 update it ([h264_nvenc] Driver does not support "
         "the required nvenc API version. Required: 12.0 Found: 11.1)"},
        {"err:[h264_amf @ 0x4] DLL amfrt64.dll failed to open\n|exit:1", "No AMD driver ([h264_amf] DLL amfrt64.dll failed to open)"},
        {"err:[hevc_nvenc @ 0x5] some new complaint\nConversion failed!\n|exit:1", "[hevc_nvenc] some new complaint"},
        {"exit:2", "ffmpeg exited with exit code: 2"},
        {"err:   indented only\n|exit:2", "ffmpeg exited with exit code: 2"},
        {"err:Conversion failed!\n|signal:9", "Conversion failed!"},
        {"signal:9", "ffmpeg terminated by signal 9"},
        // Exit 0 is not enough: the frames must have been encoded.
        {"exit:0", "The test encode ended without encoding its 5 frames"},
        {"err:warning only\n|exit:0", "The test encode ended without encoding its 5 frames"},
        {"err:frame=    1 fps=0.0 q=0.0 size=N/A time=00:00:00.00 bitrate=N/A speed=N/A    \r"
         "frame=    3 fps=0.0 q=-1.0 Lsize=N/A time=00:00:00.06 bitrate=N/A speed=1x    \r\n|exit:0",
         "The test encode ended without encoding its 5 frames"},
    };
    for (const auto& c : cases) {
        ScopedEnv steps("FAKE_TOOL_STEPS", c.steps);
        // Encoder, arguments and bit depth stay the same for all rows, so the fake's output alone
        // decides the reason.
        auto run = media::test_encode(tool("fake_tool"), "h264_nvenc", {}, false);
        ASSERT_FALSE(run.ok()) << c.steps;
        EXPECT_EQ(run.error(), c.reason) << c.steps;
    }
}

// /bin/true ignores its arguments and exits with 0, so a program that is not ffmpeg at all must
// not pass for a working encoder.
TEST(TestEncode, ProgramThatExitsZeroWithoutEncodingFails) {
    EXPECT_EQ(outcome(media::try_encoder("/bin/true", "h264_nvenc", quality_args("h264_nvenc", "p4"))),
              "fails: The test encode ended without encoding its 5 frames");
}

// The folder is empty, so starting the program fails with error 2, no such file. The system's
// wording between the two checked pieces is left open.
TEST(TestEncode, ProgramThatCannotStart) {
    testing_support::TempDir dir;
    auto run = media::test_encode(dir / "ffmpeg", "h264_nvenc", {}, false);
    ASSERT_FALSE(run.ok());
    EXPECT_THAT(run.error(), StartsWith("Couldn't start ffmpeg: "));
    EXPECT_THAT(run.error(), testing::HasSubstr("(os error 2)"));
}

// Exit 0 does not prove 10-bit support, as ffmpeg may have switched to another format with just a
// warning. The format named there decides: nv12 means 8-bit, p010le and yuv420p10le keep 10 bits.
// Unlike the failure causes, this text is matched with its case, so the capitals go unnoticed and
// the result stays 10-bit.
TEST(TryEncoder, TenBitFallbackWarningFromFakes) {
    struct Case {
        const char* steps;
        const char* outcome;
    } cases[] = {
        {ENCODED "|err:Incompatible pixel format 'p010le' for codec 'h264_amf', auto-selecting format 'nv12'\n|exit:0", "works"},
        {ENCODED "|err:Incompatible pixel format 'p010le' for codec 'h264_amf', auto-selecting format 'p010le'\n|exit:0",
         "works 10-bit"},
        {ENCODED "|err:auto-selecting format 'yuv420p10le", "works 10-bit"},  // no closing quote: up to the end
        {ENCODED "|err:AUTO-SELECTING FORMAT 'nv12'", "works 10-bit"},       // matched as written
        {ENCODED "|err:some warning\n", "works 10-bit"},
    };
    for (const auto& c : cases) {
        // The 8-bit and the 10-bit run of one row both follow these steps, so each row must also
        // let the 8-bit run succeed.
        ScopedEnv steps("FAKE_TOOL_STEPS", c.steps);
        EXPECT_EQ(outcome(media::try_encoder(tool("fake_tool"), "h264_amf", {})), c.outcome) << c.steps;
    }
}

TEST(TryEncoder, TenBitRunThatEncodesNothingIsEightBitOnly) {
    ScopedEnv eight_bit("FAKE_TOOL_STEPS", ENCODED);
    // Steps with a suffix apply to the run that has that word among its arguments, ahead of the
    // plain variable. Here only the run asking for p010le encodes nothing, which costs the encoder
    // its 10-bit mark but not its success.
    ScopedEnv ten_bit("FAKE_TOOL_STEPS_p010le", "exit:0");
    EXPECT_EQ(outcome(media::try_encoder(tool("fake_tool"), "hevc_nvenc", {})), "works");
}

// Runs into the 15 s limit of a test encode.
TEST(ProbeHardware, HungEncoderIsKilledAndItsFamilyGoesOn) {
    // Only this encoder hangs. hevc_nvenc is of the same family and must still get its turn after
    // the kill.
    ScopedEnv hang("FAKE_TOOL_STEPS_h264_nvenc", "hang");
    ScopedEnv qsv("FAKE_TOOL_STEPS_hevc_qsv", "err:[hevc_qsv @ 0x1] Error creating a MFX session: -9.\n|exit:1");
    // The steps for encoders without a variable of their own, here hevc_nvenc and h264_amf.
    ScopedEnv works("FAKE_TOOL_STEPS", ENCODED "|exit:0");
    auto results = media::probe_hardware(tool("fake_tool").string(),
                                         {{"h264_nvenc", {}}, {"hevc_qsv", {}}, {"hevc_nvenc", {}}, {"h264_amf", {}}});
    std::vector<std::string> seen;
    for (const auto& [name, support] : results) seen.push_back(name + ": " + outcome(support));
    // The hung encoder stays first although the qsv and amf families need not wait for it, so the
    // order of finishing does not show in the results.
    EXPECT_THAT(seen, ElementsAre("h264_nvenc: fails: The test encode hadn't finished after 15 s",
                                  "hevc_qsv: fails: No Intel GPU with Quick Sync ([hevc_qsv] Error creating a MFX "
                                  "session: -9.)",
                                  "hevc_nvenc: works 10-bit", "h264_amf: works 10-bit"));
}

}  // namespace
