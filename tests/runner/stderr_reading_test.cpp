// ffmpeg's standard error as the runner reads it: line splitting, progress,
// log lines, the error ring and the failure message. The files under stderr/ are captured
// from the real ffmpeg 5.1.
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "engine/runner/progress.hpp"
#include "test_support.hpp"

namespace {

using testing::ElementsAre;

// TEST_SOURCE_DIR makes the path independent of the folder the test is started from.
std::string captured(const std::string& name) {
    return testing_support::read_file(std::filesystem::path(TEST_SOURCE_DIR) / "runner" / "stderr" / name);
}

// What one reading produced: the progress reports and log lines in the order they came, and the
// JobLog itself, which can then be asked for the failure message or an empty output.
struct Reading {
    std::vector<runner::Progress> progress;
    std::vector<std::string> log;
    runner::JobLog job;
};

// Feeds the bytes the way the runner reads them: in chunks of the given size.
Reading read_stderr(const std::string& bytes, std::size_t chunk = 8192) {
    Reading r;
    runner::LineSplitter splitter;
    // Takes one whole line. read_line answers with progress, a log line, or neither for a line
    // that is dropped, and the JobLog remembers what the later questions need.
    auto on_line = [&](std::string line) {
        auto effect = r.job.read_line(line);
        if (auto* p = std::get_if<runner::Progress>(&effect)) r.progress.push_back(*p);
        if (auto* l = std::get_if<runner::LogLine>(&effect)) r.log.push_back(l->line);
    };
    // The last chunk may be shorter; substr clips it at the end of the bytes.
    for (std::size_t at = 0; at < bytes.size(); at += chunk)
        splitter.feed(std::string_view(bytes).substr(at, chunk), on_line);
    // Without this, a last line with no CR or LF after it would be lost.
    splitter.finish(on_line);
    return r;
}

// A normal exit with this code. The other form used below, with false in front, is an end by the
// signal in the third field.
platform::ExitStatus exit_code(int code) { return platform::ExitStatus{true, code, 0}; }

TEST(LineSplitter, CutsAtCrAndLfAndDropsEmptyLines) {
    std::vector<std::string> lines;
    runner::LineSplitter splitter;
    auto collect = [&](std::string line) { lines.push_back(std::move(line)); };
    // A CR or LF ends a line and empty lines vanish, so CR LF gives no blank line in between. "d"
    // has no end yet and stays inside the splitter until finish().
    splitter.feed("a\r\nb\r\r\rc\n\nd", collect);
    EXPECT_THAT(lines, ElementsAre("a", "b", "c"));
    splitter.finish(collect);
    EXPECT_THAT(lines, ElementsAre("a", "b", "c", "d"));
    splitter.finish(collect);  // nothing left
    EXPECT_EQ(lines.size(), 4u);
}

// The two bytes of one letter, C3 and 9F, arrive in separate reads. Decoding each read by itself
// would damage both halves, so the bytes have to be joined first. The lone FF is truly invalid and
// becomes U+FFFD.
TEST(LineSplitter, KeepsACharacterSplitAcrossReadsAndReplacesBadBytes) {
    std::vector<std::string> lines;
    runner::LineSplitter splitter;
    auto collect = [&](std::string line) { lines.push_back(std::move(line)); };
    splitter.feed("Stra\xC3", collect);
    splitter.feed("\x9F" "e\n\xFF" "x\n", collect);
    EXPECT_THAT(lines, ElementsAre("Stra\xC3\x9F" "e", "\xEF\xBF\xBD" "x"));
}

// The value starts after the first match of the key, skips blanks and runs to the next blank:
// "speed= 2.01x" gives "2.01x", and "time=1 time=2" gives "1". Unicode blanks such as U+3000 and
// U+00A0 count as well. A key with nothing but blanks behind it gives no value, the same as a
// missing key.
TEST(Field, ValueAfterKeyWithPaddingSkipped) {
    struct Case {
        const char* line;
        const char* key;
        std::optional<std::string_view> value;
    } cases[] = {
        {"frame=  250 time=00:00:10.00 bitrate= 838.9kbits/s speed= 2.01x", "time=", "00:00:10.00"},
        {"frame=  250 time=00:00:10.00 bitrate= 838.9kbits/s speed= 2.01x", "speed=", "2.01x"},
        {"frame=  250 time=00:00:10.00 bitrate= 838.9kbits/s speed= 2.01x", "bitrate=", "838.9kbits/s"},
        {"size=N/A time=00:00:00.02 bitrate=N/A speed=2.32e+04x    ", "speed=", "2.32e+04x"},
        {"speed=\xE3\x80\x80" "3x\xC2\xA0" "rest", "speed=", "3x"},  // Unicode padding around the value
        {"frame=1 time=", "time=", std::nullopt},
        {"frame=1 time=    ", "time=", std::nullopt},
        {"frame=1", "time=", std::nullopt},
        {"a time=1 time=2", "time=", "1"},
    };
    for (const auto& c : cases) EXPECT_EQ(runner::field(c.line, c.key), c.value) << c.line << " / " << c.key;
}

// A line with a usable time becomes a progress report: 01:06:40.00 is 3600 + 360 + 40 = 4000
// seconds. A speed that is zero, negative, infinite or N/A is reported as none, while the time
// still counts. Without a time the line gives no event, even when it has a speed.
TEST(StatusLines, TimeAndSpeed) {
    struct Case {
        const char* line;
        std::optional<double> seconds;  // none: the line is dropped
        std::optional<double> speed;
    } cases[] = {
        {"frame=  150 fps= 91 q=-1.0 Lsize=     455kB time=00:00:05.88 bitrate= 633.6kbits/s speed=3.55x", 5.88, 3.55},
        {"size=N/A time=01:06:40.00 bitrate=N/A speed=4.1e+04x", 4000.0, 41000.0},
        {"frame=    1 fps=0.0 q=0.0 size=       0kB time=00:00:00.00 bitrate=N/A speed=   0x", 0.0, std::nullopt},
        {"frame=    1 fps=0.0 q=0.0 size=       0kB time=00:00:00.00 bitrate=N/A speed=N/A", 0.0, std::nullopt},
        {"frame=  10 time=00:00:02.00 speed=0.5x", 2.0, 0.5},
        {"frame=  10 time=00:00:02.00 speed=2xx", 2.0, 2.0},
        {"frame=  10 time=00:00:02.00 speed=-1x", 2.0, std::nullopt},
        {"frame=  10 time=00:00:02.00 speed=infx", 2.0, std::nullopt},
        {"frame=  10 time=00:00:02.00", 2.0, std::nullopt},
        {"frame=    0 fps=0.0 q=0.0 size=       0kB time=N/A bitrate=N/A speed=N/A", std::nullopt, std::nullopt},
        {"frame=    0 fps=0.0 q=0.0 size=       0kB bitrate=N/A speed=2x", std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        runner::JobLog job;
        auto effect = job.read_line(c.line);
        // Status lines arrive all through an encode, so they must not fill the error ring or
        // replace the last message.
        EXPECT_TRUE(job.error_lines().empty()) << c.line;
        EXPECT_EQ(job.last_message(), "") << c.line;
        if (!c.seconds) {
            // The empty alternative means that the line was dropped and not passed on as a log
            // line either.
            EXPECT_TRUE(std::holds_alternative<std::monostate>(effect)) << c.line;
            continue;
        }
        auto* progress = std::get_if<runner::Progress>(&effect);
        ASSERT_NE(progress, nullptr) << c.line;
        EXPECT_DOUBLE_EQ(progress->seconds, *c.seconds) << c.line;
        EXPECT_EQ(progress->speed, c.speed) << c.line;
    }
}

// Leading blanks are allowed, but the key must come first and its case must match. A summary that
// starts with "video:" is therefore an ordinary message, even with "frame=" further on.
TEST(StatusLines, OnlyFramesAndSizesAtTheStartCount) {
    EXPECT_TRUE(runner::is_status_line("frame=1"));
    EXPECT_TRUE(runner::is_status_line("  size=   24kB"));
    EXPECT_TRUE(runner::is_status_line("Lsize=  24kB"));
    EXPECT_FALSE(runner::is_status_line("Frame=1"));
    EXPECT_FALSE(runner::is_status_line("lsize=1"));
    EXPECT_FALSE(runner::is_status_line("video:40kB audio:0kB frame=1"));
}

TEST(CapturedRuns, ProgressOfRealEncodes) {
    struct Case {
        const char* file;
        std::vector<std::pair<double, std::optional<double>>> expected;
    } cases[] = {
        {"video_progress.txt", {{0.0, std::nullopt}, {0.28, 0.553}, {2.64, 2.62}, {5.88, 3.55}}},
        {"audio_only.txt", {{0.0, std::nullopt}, {3.0, 177.0}}},
        {"zero_speed.txt", {{0.0, std::nullopt}, {3.01, 1.69}}},
        {"audio_fast.txt", {{0.02, 23200.0}, {944.1, 1890.0}, {2454.3, 2450.0}, {3960.27, 2640.0}, {4000.0, 2640.0}}},
    };
    for (const auto& c : cases) {
        Reading r = read_stderr(captured(c.file));
        ASSERT_EQ(r.progress.size(), c.expected.size()) << c.file;
        for (std::size_t i = 0; i < c.expected.size(); ++i) {
            // The seconds are put together from hours, minutes and seconds, so a tiny rounding
            // difference is allowed; the speed is a single number and must match exactly.
            EXPECT_NEAR(r.progress[i].seconds, c.expected[i].first, 1e-9) << c.file << " #" << i;
            EXPECT_EQ(r.progress[i].speed, c.expected[i].second) << c.file << " #" << i;
        }
        // A status line that was not recognised would turn up here, in the log.
        for (const auto& line : r.log) EXPECT_FALSE(runner::is_status_line(line)) << c.file << ": " << line;
    }
}

TEST(CapturedRuns, ReadInSmallChunksGivesTheSameEvents) {
    std::string bytes = captured("x265_bad.txt");
    // Seven bytes at a time cut the lines in many places, so the comparison shows that the result
    // does not depend on where a read ends.
    Reading whole = read_stderr(bytes), pieces = read_stderr(bytes, 7);
    EXPECT_EQ(whole.log, pieces.log);
    EXPECT_EQ(whole.progress.size(), pieces.progress.size());
    EXPECT_THAT(whole.log, testing::Contains("x265 [info]: HEVC encoder version 3.5+1-f0c1022b6"));
    EXPECT_THAT(whole.log, testing::Contains("encoded 25 frames in 0.29s (86.33 fps), 323.31 kb/s, Avg QP:28.27"));
    // An empty log line would mean that a blank line, or the gap between CR and LF, got through.
    EXPECT_THAT(whole.log, testing::Not(testing::Contains("")));
}

// The expected text is the line that names the cause, with the address taken out of a prefix such
// as "[libx264 @ 0x1]". The exit code passed in is a fallback, and none of these messages shows
// it.
TEST(CapturedRuns, FailureMessageOfRealFailures) {
    struct Case {
        const char* file;
        const char* message;
    } cases[] = {
        {"x264_profile.txt", "[libx264] Error setting profile main10."},
        {"crop_too_big.txt", "[crop] Failed to configure input pad on Parsed_crop_0"},
        {"no_input.txt", "/tmp/cap/nothere.mp4: No such file or directory"},
        {"no_dir.txt", "/tmp/cap/nodir/o.mp4: No such file or directory"},
        {"unknown_encoder.txt", "Unknown encoder 'nosuchenc'"},
        {"odd_size.txt", "[libx264] width not divisible by 2 (321x241)"},
        {"webm_h264.txt",
         "[webm] Only VP8 or VP9 or AV1 video and Vorbis or Opus audio and WebVTT subtitles are supported for WebM."},
        {"nvenc.txt", "[h264_nvenc] Cannot load libcuda.so.1"},
        {"qsv.txt", "[hevc_qsv] Error initializing an internal MFX session: unsupported (-3)"},
    };
    for (const auto& c : cases) {
        Reading r = read_stderr(captured(c.file));
        EXPECT_EQ(r.job.failure_message(exit_code(1)), c.message) << c.file;
    }
}

// Logging and the ring are separate: the blank line alone is not logged, while the ring takes just
// the lines that look like errors. The match ignores case ("ARE SUPPORTED"), also for the Kelvin
// sign, whose lower case is a plain k. Lines are kept as written, indentation included.
TEST(MessageLines, ErrorLinesEnterTheRingAndEveryLineIsLogged) {
    runner::JobLog job;
    const char* lines[] = {
        "Input #0, lavfi, from 'x':",
        "  Stream #0:0: Video: rawvideo",
        "x264 [error]: invalid profile: main10",
        "   ",
        "[webm @ 0x1] Only VP8 or VP9 video ARE SUPPORTED for WebM.",
        "Un\xE2\x84\xAAnown option",  // Kelvin sign: lower case is "unknown"
        "  Permission denied",
    };
    std::vector<std::string> logged;
    for (const char* line : lines) {
        auto effect = job.read_line(line);
        if (auto* l = std::get_if<runner::LogLine>(&effect)) logged.push_back(l->line);
    }
    EXPECT_THAT(logged, ElementsAre("Input #0, lavfi, from 'x':", "  Stream #0:0: Video: rawvideo",
                                    "x264 [error]: invalid profile: main10",
                                    "[webm @ 0x1] Only VP8 or VP9 video ARE SUPPORTED for WebM.",
                                    "Un\xE2\x84\xAAnown option", "  Permission denied"));
    EXPECT_THAT(job.error_lines(),
                ElementsAre("x264 [error]: invalid profile: main10",
                            "[webm @ 0x1] Only VP8 or VP9 video ARE SUPPORTED for WebM.", "Un\xE2\x84\xAAnown option",
                            "  Permission denied"));
    // The indentation is still there. failure_message() passes over an indented last message, as
    // the table of fallbacks further down shows.
    EXPECT_EQ(job.last_message(), "  Permission denied");
}

TEST(MessageLines, RingKeepsTheLastFortyLines) {
    runner::JobLog job;
    for (int i = 1; i <= 45; ++i) job.read_line("Error number " + std::to_string(i));
    // 45 lines went in, so the five oldest were dropped and numbers 6 to 45 remain.
    ASSERT_EQ(job.error_lines().size(), 40u);
    EXPECT_EQ(job.error_lines().front(), "Error number 6");
    EXPECT_EQ(job.error_lines().back(), "Error number 45");
}

// The line that names the cause comes first, and 45 later errors push it out of the 40 places. The
// message then has to come from what remains, and the repeated error is preferred to the general
// "Conversion failed!" at the end.
TEST(MessageLines, OldCauseFallsOutOfTheRing) {
    runner::JobLog job;
    job.read_line("[libx264 @ 0x1] Error setting profile main10.");
    for (int i = 0; i < 45; ++i) job.read_line("Error initializing output stream 0:0");
    job.read_line("Conversion failed!");
    EXPECT_EQ(job.failure_message(exit_code(1)), "Error initializing output stream 0:0");
}

// Without an error line the last message is used, trimmed and with its address removed, even when
// a signal ended the program. An indented line or an x265 warning does not qualify, and then the
// exit status is given. Code -1073741819 is shown as unsigned 32-bit hex: 4294967296 - 1073741819
// = 3221225477, which is 0xc0000005.
TEST(FailureMessage, FallsBackToLastMessageThenExitStatus) {
    struct Case {
        std::vector<const char*> lines;
        platform::ExitStatus status;
        const char* message;
    } cases[] = {
        {{"Output #0, mp4, to 'x.mp4':", "  [aac @ 0x2] last words  "}, exit_code(1), "exited with exit code: 1"},
        {{"some closing remark  "}, exit_code(1), "some closing remark"},
        {{"x265 [warning]: Source height < 720p"}, exit_code(1), "exited with exit code: 1"},
        {{}, exit_code(-1073741819), "exited with exit code: 0xc0000005"},
        {{"[mp4 @ 0x3] trailing words"}, platform::ExitStatus{false, 0, 11}, "[mp4] trailing words"},
        {{"  indented only"}, platform::ExitStatus{false, 0, 9}, "terminated by signal 9"},
    };
    for (const auto& c : cases) {
        runner::JobLog job;
        for (const char* line : c.lines) job.read_line(line);
        EXPECT_EQ(job.failure_message(c.status), c.message);
    }
}

// A run counts as empty when ffmpeg says so itself, or when its last report, the one with
// "Lsize=", has a frame count of 0. An earlier report with 0 frames decides nothing, and audio has
// no frame count to judge by. A run whose sole output is the null muxer is exempt, but a real file
// beside it brings the check back. The format decides, not the name: null.mp4 is an mp4 output.
TEST(EmptyOutput, WhatTellsThatARunWroteNothing) {
    const std::string empty(runner::empty_output_message);
    struct Case {
        const char* name;
        std::vector<const char*> lines;
        std::optional<std::string> reason;
    } cases[] = {
        {"ffmpeg says so", {"size=       0kB time=00:00:00.00 bitrate=N/A speed=N/A",
          "Output file is empty, nothing was encoded (check -ss / -t / -frames parameters if used)"}, empty},
        {"the last report counts no frame", {"frame=    0 fps=0.0 q=0.0 size=       0kB time=00:00:00.00",
          "frame=    0 fps=0.0 q=0.0 Lsize=       0kB time=00:00:00.00 bitrate=N/A speed=   0x"}, empty},
        {"frames were written", {"frame=    0 fps=0.0 q=0.0 size=       0kB time=00:00:00.00",
          "frame=   25 fps=0.0 q=-1.0 Lsize=      12kB time=00:00:00.96 bitrate= 98.1kbits/s speed=9.1x"}, std::nullopt},
        {"audio only, no frame count", {"size=      24kB time=00:00:03.00 bitrate=  65.1kbits/s",
          "Lsize=      24kB time=00:00:03.00 bitrate=  65.1kbits/s speed= 177x"}, std::nullopt},
        {"a frame count of 0 before the last report", {"frame=    0 fps=0.0 q=0.0 size=       0kB time=00:00:00.00"},
         std::nullopt},
        {"a file named as an output", {"Output #0, mp4, to 'C:\\out\\null.mp4':",
          "Output file is empty, nothing was encoded (check -ss / -t / -frames parameters if used)"}, empty},
        {"a first pass into the null muxer", {"Output #0, null, to 'NUL':",
          "frame=    0 fps=0.0 q=0.0 Lsize=N/A time=00:00:00.00 bitrate=N/A speed=   0x",
          "Output file is empty, nothing was encoded"}, std::nullopt},
        {"a file beside a null output", {"Output #0, null, to 'NUL':", "Output #1, matroska, to 'a, to 'b.mkv':",
          "Output file is empty, nothing was encoded"}, empty},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh JobLog for each case, since it keeps what it has read.
        runner::JobLog job;
        for (const char* line : c.lines) job.read_line(line);
        EXPECT_EQ(job.empty_output(), c.reason);
    }
    // Captured runs that must not be taken for empty ones; a false alarm would report a good
    // encode as a failure.
    for (const char* file : {"video_progress.txt", "audio_only.txt", "audio_fast.txt", "vp9_first_pass.txt"})
        EXPECT_FALSE(read_stderr(captured(file)).job.empty_output()) << file;
}

// The format stands between the output's number and the first ", to '", so a path that contains ",
// to '" itself does not confuse it. The line has to begin with "Output #" without indentation, and
// a header that breaks off before the ", to '" part gives no format.
TEST(EmptyOutput, OutputFormatOfAHeaderLine) {
    EXPECT_EQ(runner::output_format("Output #0, null, to 'NUL':"), "null");
    EXPECT_EQ(runner::output_format("Output #1, matroska, to 'C:/a, to 'b.mkv':"), "matroska");
    EXPECT_EQ(runner::output_format("Input #0, mov,mp4,m4a,3gp,3g2,mj2, from 'a.mp4':"), std::nullopt);
    EXPECT_EQ(runner::output_format("  Output #0, null, to 'NUL':"), std::nullopt);
    EXPECT_EQ(runner::output_format("Output #0, null"), std::nullopt);
}

}  // namespace
