// Real stream copies through the runner, with the commands the generator
// writes from the frame index: every frame read back by its number, every
// duration by ffprobe.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/ffmpeg/command.hpp"
#include "engine/media/frame_index.hpp"
#include "engine/media/media.hpp"
#include "engine/runner/progress.hpp"
#include "engine/runner/queue.hpp"
#include "frame_number.hpp"
#include "run_support.hpp"
#include "test_support.hpp"

namespace {

namespace fs = std::filesystem;
using testing_support::media;
using testing_support::TempDir;

std::string run_tool_stdout(const char* tool, std::vector<std::string> args) {
    auto out = testing_support::run_tool(tool, std::move(args));
    return out.status == 0 ? out.stdout_bytes : std::string();
}

// The numbers of the frames a player shows, in order: ffmpeg's own decode,
// every frame once.
std::vector<int> shown_frames(const fs::path& file) {
    const std::string gray = run_tool_stdout("ffmpeg", {"-v", "error", "-i", file.string(), "-map", "0:v:0", "-fps_mode",
                                                        "passthrough", "-f", "rawvideo", "-pix_fmt", "gray", "-"});
    constexpr std::size_t w = 160, h = 90;
    std::vector<int> numbers;
    for (std::size_t at = 0; at + w * h <= gray.size(); at += w * h) {
        std::vector<std::uint8_t> pixels(gray.begin() + at, gray.begin() + at + w * h);
        numbers.push_back(testing_support::frame_number(pixels, w, h, 1));
    }
    return numbers;
}

struct Durations {
    double video_start = NAN, audio_start = NAN, audio = NAN;
};

// Start times and the sound's length by ffprobe, from the decoded frames (an
// MP4 edit list hides packets; MKV keeps no stream durations).
Durations durations(const fs::path& file) {
    Durations d;
    for (const char* kind : {"v", "a"}) {
        auto json = nlohmann::json::parse(
            run_tool_stdout("ffprobe", {"-v", "error", "-select_streams", std::string(kind) + ":0", "-show_entries",
                                        "frame=pts_time,pkt_duration_time", "-of", "json", file.string()}),
            nullptr, false);
        double first = INFINITY, last = -INFINITY;
        for (const auto& p : json.value("frames", nlohmann::json::array())) {
            if (!p.contains("pts_time")) continue;
            const double t = std::stod(p["pts_time"].get<std::string>());
            const double length =
                p.contains("pkt_duration_time") ? std::stod(p["pkt_duration_time"].get<std::string>()) : 0;
            first = std::fmin(first, t);
            last = std::fmax(last, t + length);
        }
        if (std::string(kind) == "v") {
            d.video_start = first;
        } else {
            d.audio_start = first;
            d.audio = last - first;
        }
    }
    return d;
}

// The frame index as the application scans it: times from the container's start, the origin of -ss.
media::FrameTimes scan(const fs::path& file) {
    const std::string start = run_tool_stdout(
        "ffprobe", {"-v", "error", "-show_entries", "format=start_time", "-of", "csv=p=0", file.string()});
    auto index = media::FrameIndex::scan(testing_support::real_tool("ffprobe"), file, std::stod(start));
    std::atomic<bool> never{false};
    const media::FrameTimes* times = index->wait(never, std::chrono::seconds(60));
    return times ? *times : media::FrameTimes{};
}

// The generated command of a copy of [in, out), as the application fills it.
std::string copy_command(const fs::path& source, const fs::path& output, double in, double out,
                         std::string audio_codec) {
    const media::FrameTimes times = scan(source);
    const std::string container = output.extension().string();
    const media::CopyRange range =
        media::copy_range(times, in, out, source.extension() == ".mp4", container == ".mp4" || container == ".mov");
    CommandSpec spec;
    spec.input = source.string();
    spec.output = output.string();
    spec.video_codec = "copy";
    spec.audio_codec = std::move(audio_codec);
    spec.tracks = {AudioTrack{}};
    spec.start = range.start ? range.seek : in;
    spec.end = out;
    spec.copy_packets = range.packets;
    return ffmpeg::generate_command(spec);
}

std::string run(const std::string& command) {
    auto handle = runner::start({runner::Job{command, std::nullopt, 0}}, testing_support::real_tool("ffmpeg").string(),
                                std::make_shared<testing_support::FakeContext>());
    auto lines = run_support::describe(run_support::drain(handle));
    return lines.size() >= 2 ? lines[lines.size() - 2] : "";
}

std::vector<int> numbers(int first, int last) {
    std::vector<int> out;
    for (int n = first; n <= last; ++n) out.push_back(n);
    return out;
}

TEST(RealCopies, StartAtTheKeyFrameAndEndBeforeOutInEveryContainer) {
    TempDir dir;
    struct Case {
        const char* source;
        const char* container;
        const char* audio;
        double in, out;
        int first, last;  // the frames shown: from the key frame up to the last one before OUT
        double lead = 0;  // how long the picture may show before the sound
    } cases[] = {
        // fnum: 25 fps, a key frame every 50 frames, two B-frames.
        {"fnum_sound.mp4", "mp4", "aac", 2.0, 3.5, 50, 87},
        // MP4 and MOV hide what comes before IN: the copy shows from IN on.
        {"fnum_sound.mp4", "mp4", "aac", 2.5, 3.5, 63, 87},
        {"fnum_sound.mp4", "mov", "copy", 7.0, 8.5, 175, 212},
        {"fnum_sound.mp4", "mov", "aac", 2.0, 3.5, 50, 87},
        {"fnum_sound.mp4", "mkv", "aac", 2.0, 3.5, 50, 87},
        // The B-frames that come after the first packet past OUT go with it.
        {"fnum_sound.mp4", "mkv", "copy", 4.0, 5.3, 100, 131},
        // IN a little before the key frame: the copy starts there, sound and picture together.
        {"fnum_sound.mp4", "mkv", "aac", 1.99, 3.0, 50, 74},
        // Matroska with B-frames: ffmpeg seeks 3/23 s before -ss, so -ss goes as far
        // past the key frame, and the sound begins there.
        {"fnum_sound.mkv", "mp4", "aac", 6.0, 7.02, 150, 175},
        {"fnum_sound.mkv", "mkv", "copy", 6.0, 7.02, 150, 175, 0.131},
        {"fnum_sound.webm", "webm", "copy", 2.0, 3.5, 50, 87},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.source) + " to " + c.container + " " + std::to_string(c.in) + "-" +
                     std::to_string(c.out));
        const fs::path output = dir / (std::string("copy.") + c.container);
        fs::remove(output);
        const std::string command = copy_command(media(c.source), output, c.in, c.out, c.audio);
        ASSERT_EQ(run(command), "finished 0 ok") << command;

        EXPECT_EQ(shown_frames(output), numbers(c.first, c.last)) << command;
        const Durations d = durations(output);
        const double key = c.first / 25.0;  // the first frame shown
        // The sound covers the same time as the pictures: none before, none after.
        EXPECT_NEAR(d.audio_start - d.video_start, c.lead, 0.03);
        // To within a packet: a copied FLAC packet lasts 96 ms.
        EXPECT_NEAR(d.audio, c.out - key - c.lead, 0.1);
    }
}

TEST(RealCopies, ARangeWithoutAFrameFailsAsAnEncodeDoes) {
    TempDir dir;
    struct Case {
        const char* source;
        const char* container;
        double in, out;
    } cases[] = {
        // After the last frame (9.96 s) and before the end of the file.
        {"fnum_sound.mp4", "mp4", 9.97, 10.0},
        {"fnum_sound.mp4", "mkv", 9.97, 10.0},
        // Inside the gap of a variable-rate file: no frame between 0.967 s and 1.5 s.
        {"gap_vfr.mp4", "mp4", 1.1, 1.4},
        {"gap_vfr.mp4", "mkv", 1.1, 1.4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.source) + " to " + c.container);
        const fs::path output = dir / (std::string("empty.") + c.container);
        const std::string command = copy_command(media(c.source), output, c.in, c.out, "aac");
        EXPECT_EQ(run(command), "finished 0 failed: " + std::string(runner::empty_output_message)) << command;
    }
}

}  // namespace
