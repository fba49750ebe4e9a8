// An accurate grab at 59 minutes of an hour of 1080p MPEG-TS, which ffmpeg
// cannot seek by key frame (the frame index, built beforehand, picks the
// input seek and the trim), against the same grab from an MP4 remux of the
// same stream; and the index scan of the hour-long TS. The files are made on
// first use in a cache folder (about 20 s, 1 GB each for TS and MP4) and
// kept for the next run; remove tolvanek-bench-exact-seek from the temporary
// folder to free the space.
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/media/frame_index.hpp"
#include "engine/media/probe.hpp"
#include "engine/preview/grab.hpp"
#include "platform/process.hpp"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

fs::path tool(const char* name) { return platform::find_program(name).value_or(name); }

bool run(const std::vector<std::string>& args) {
    platform::ProcessSpec spec;
    spec.program = tool("ffmpeg").string();
    spec.args = {"-hide_banner", "-loglevel", "error", "-y", "-nostdin"};
    spec.args.insert(spec.args.end(), args.begin(), args.end());
    spec.stdin_mode = platform::Stdio::Null;
    auto child = platform::Child::spawn(spec);
    if (!child) return false;
    auto status = child->wait();
    return status && status->success();
}

struct Hour {
    fs::path folder = fs::temp_directory_path() / "tolvanek-bench-exact-seek";
    fs::path ts = folder / "hour.ts";
    fs::path mp4 = folder / "hour.mp4";
    MediaInfo info;
    std::shared_ptr<media::FrameIndex> index;
    const media::FrameTimes* times = nullptr;

    Hour() {
        fs::create_directories(folder);
        const fs::path minute = folder / "min.ts";
        if (!fs::exists(ts)) {
            run({"-f", "lavfi", "-i", "testsrc2=s=1920x1080:r=25:d=60", "-c:v", "libx264", "-preset", "ultrafast",
                 "-b:v", "2M", "-g", "50", "-pix_fmt", "yuv420p", "-f", "mpegts", minute.string()});
            run({"-stream_loop", "59", "-i", minute.string(), "-c", "copy", "-f", "mpegts", ts.string()});
            fs::remove(minute);
        }
        if (!fs::exists(mp4)) run({"-i", ts.string(), "-c", "copy", mp4.string()});
        auto probed = MediaInfo::probe(ts, tool("ffprobe").string());
        if (probed) info = std::move(probed).value();
        index = media::FrameIndex::scan(tool("ffprobe"), ts, info.container_start);
        const std::atomic<bool> go_on{false};
        times = index->wait(go_on, 600s);
    }
};

Hour& hour() {
    static Hour h;
    return h;
}

constexpr double at = 59 * 60 + 12.34;
constexpr std::uint32_t W = 1920, H = 1080;

void BM_AccurateGrabAt59MinutesTs(benchmark::State& state) {
    auto& h = hour();
    if (!h.times || h.times->keys.empty()) {
        state.SkipWithError("the frame index of the hour-long TS is empty");
        return;
    }
    const std::atomic<bool> go_on{false};
    std::optional<grab::Bytes> frame;
    for (auto _ : state) {
        auto t0 = Clock::now();
        frame = grab::grab(tool("ffmpeg"), h.ts, at, W, H, true, false, grab::rgba, go_on, grab::decode_time_limit,
                           h.times);
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - t0).count());
        if (!frame) state.SkipWithError("no frame");
    }
    // The same stream in MP4 must give the same picture.
    if (frame && frame != grab::grab(tool("ffmpeg"), h.mp4, at, W, H, true, false, grab::rgba, go_on))
        state.SkipWithError("the TS and MP4 grabs differ");
}
BENCHMARK(BM_AccurateGrabAt59MinutesTs)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_AccurateGrabAt59MinutesMp4(benchmark::State& state) {
    auto& h = hour();
    const std::atomic<bool> go_on{false};
    for (auto _ : state) {
        auto t0 = Clock::now();
        auto frame = grab::grab(tool("ffmpeg"), h.mp4, at, W, H, true, false, grab::rgba, go_on);
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - t0).count());
        if (!frame) state.SkipWithError("no frame");
    }
}
BENCHMARK(BM_AccurateGrabAt59MinutesMp4)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_FrameIndexScanOfTheHourTs(benchmark::State& state) {
    auto& h = hour();
    const std::atomic<bool> go_on{false};
    std::size_t frames = 0;
    for (auto _ : state) {
        auto t0 = Clock::now();
        auto index = media::FrameIndex::scan(tool("ffprobe"), h.ts, h.info.container_start);
        const auto* times = index->wait(go_on, 600s);
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - t0).count());
        frames = times ? times->frames.size() : 0;
    }
    state.counters["frames"] = double(frames);
}
BENCHMARK(BM_FrameIndexScanOfTheHourTs)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
