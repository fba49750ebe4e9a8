// Frame grab cost against bare ffmpeg runs of the same commands:
//   accurate grab latency of a 1080p frame between key frames (ratio to the
//   same command run plainly, as from a terminal), and pool throughput
//   for 32 fast grabs of a 1080p H.264 source (ratio to the same commands run
//   by hand with the same parallelism). The 1080p source is made in a
//   temporary folder on first use (about 10 s, 109 MB) and removed at exit.
#include "bench_support.hpp"
#include <benchmark/benchmark.h>

#include <atomic>
#include <cmath>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <thread>

#include "platform/process.hpp"
#include "engine/preview/grab.hpp"
#include "engine/preview/thumbs_pool.hpp"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

using NullContext = bench_support::NullContext;

// When the search finds nothing, the bare name is passed on, and starting the process is what
// succeeds or fails.
fs::path ffmpeg() { return platform::find_program("ffmpeg").value_or("ffmpeg"); }

bool run(const std::vector<std::string>& args) {
    platform::ProcessSpec spec;
    spec.program = ffmpeg().string();
    spec.args = args;
    spec.stdin_mode = platform::Stdio::Null;
    auto child = platform::Child::spawn(spec);
    return child && child->wait() && child->wait()->success();
}

// Only 10 s are encoded. The second command plays that segment 30 times (once plus 29 loops) and
// copies the video stream, which gives 300 s without encoding them. The pool benchmark spreads its
// grabs over exactly these 300 s, so the two lengths belong together.
struct Source {
    fs::path folder = fs::temp_directory_path() / "tolvanek-bench-grab";
    fs::path hd = folder / "bench1080.mp4";
    Source() {
        fs::create_directories(folder);
        std::vector<std::string> quiet = {"-hide_banner", "-loglevel", "error", "-y", "-nostdin"};
        auto with = [&](std::vector<std::string> rest) {
            auto all = quiet;
            all.insert(all.end(), rest.begin(), rest.end());
            return all;
        };
        fs::path segment = folder / "seg1080.mp4";
        run(with({"-f", "lavfi", "-i", "testsrc2=s=1920x1080:r=30:d=10", "-c:v", "libx264", "-preset", "veryfast",
                  "-crf", "28", "-g", "60", "-pix_fmt", "yuv420p", segment.string()}));
        run(with({"-stream_loop", "29", "-i", segment.string(), "-f", "lavfi", "-i",
                  "sine=f=440:sample_rate=48000:d=300", "-map", "0:v", "-map", "1:a", "-c:v", "copy", "-c:a", "aac",
                  "-b:a", "96k", "-shortest", hd.string()}));
    }
    ~Source() {
        // The overload with an error code does not throw on a failed removal, and an exception
        // leaving a destructor would end the program.
        std::error_code ec;
        fs::remove_all(folder, ec);
    }
};

// Both benchmarks share this one clip. They call this before their timing loops, so making the
// clip is not measured.
Source& source() {
    static Source s;
    return s;
}

using bench_support::bare_grab;

void BM_AccurateGrabAgainstBareFfmpeg(benchmark::State& state) {
    const auto& media = source().hd;
    std::atomic<bool> cancel{false};
    double grab_s = 0, bare_s = 0;
    double at = 0;
    for (auto _ : state) {
        // The times run 97.3, 194.6, then 291.9 - 290 = 1.9, 99.2 and so on. The wrap at 290 keeps
        // each grab well before the end of the 300 s clip, and the uneven step spreads the grabs
        // over it.
        at = std::fmod(at + 97.3, 290.0);  // never on a key frame (every 2 s)
        auto t0 = Clock::now();
        auto frame = grab::grab_frame(ffmpeg(), media, at, 1920, 1080, true, false, cancel);
        auto t1 = Clock::now();
        benchmark::DoNotOptimize(frame);
        // Takes the same arguments as the grab above, so both sides decode the same frame.
        // Building the command and looking up ffmpeg fall inside the timed span on both sides.
        auto spec = grab::grab_command(ffmpeg(), media, at, 1920, 1080, true, false, grab::rgba);
        auto bare = bench_support::run_plainly(spec.program, spec.args);
        auto t2 = Clock::now();
        // RGBA takes 4 bytes per pixel, so a full frame is 1920 * 1080 * 4 = 8294400 bytes. A
        // shorter output means the bare run gave no whole picture, and its time would spoil the
        // ratio.
        if (!frame || bare.stdout_bytes != 1920LL * 1080 * 4) {
            state.SkipWithError("a grab gave no frame");
            break;
        }
        grab_s += std::chrono::duration<double>(t1 - t0).count();
        bare_s += std::chrono::duration<double>(t2 - t1).count();
        // Only the grab counts as the benchmark's time; the bare run shows up in the ratio alone.
        state.SetIterationTime(std::chrono::duration<double>(t1 - t0).count());
    }
    state.counters["ratio_to_bare"] = bare_s > 0 ? grab_s / bare_s : 0;
}
BENCHMARK(BM_AccurateGrabAgainstBareFfmpeg)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

constexpr int pool_grabs = 32;

// The clock starts once Pool::start has returned, so the result covers queueing the grabs and
// receiving them, not that call.
double pool_seconds(const fs::path& media) {
    auto pool = thumbs::Pool::start(ffmpeg(), media, 160, 90, 30, std::make_shared<NullContext>());
    auto t0 = Clock::now();
    {
        // The lock is held for the whole loop, so code that takes the same mutex finds either none
        // or all 32 requests. Each time is the middle of one of 32 equal slices of 9.375 s: 4.6875
        // s for the first, 295.3125 s for the last.
        std::lock_guard lock(pool.shared->mutex);
        for (int i = 0; i < pool_grabs; ++i)
            pool.shared->queue.push_back({{{{std::uint32_t(i), 5}, 0}}, 300.0 * (i + 0.5) / pool_grabs, false});
    }
    // Called after the lock is released, so a woken thread does not at once block on the mutex.
    pool.shared->signal.notify_all();
    // Only results that test true are counted, so the loop ends after 32 of those.
    for (int got = 0; got < pool_grabs;)
        if (pool.results.recv()) ++got;
    return std::chrono::duration<double>(Clock::now() - t0).count();
}

double by_hand_seconds(const fs::path& media) {
    std::atomic<int> next{0};
    auto t0 = Clock::now();
    std::vector<std::thread> threads;
    for (unsigned w = 0; w < thumbs::worker_count(platform::processor_count()); ++w)
        threads.emplace_back([&] {
            // fetch_add hands each index to exactly one thread. A thread stops at its first index
            // of 32 or more, so slow grabs do not hold up the rest. The time formula matches the
            // one in pool_seconds and has to stay the same for the ratio to mean anything.
            for (int i; (i = next.fetch_add(1)) < pool_grabs;)
                bare_grab(grab::grab_command(ffmpeg(), media, 300.0 * (i + 0.5) / pool_grabs, 160, 90, false, true,
                                          grab::rgba));
        });
    for (auto& t : threads) t.join();
    return std::chrono::duration<double>(Clock::now() - t0).count();
}

void BM_PoolFastGrabs1080p(benchmark::State& state) {
    const auto& media = source().hd;
    double pool_s = 0, hand_s = 0;
    for (auto _ : state) {
        double p = pool_seconds(media);
        // Runs after the pool has finished, so the two do not compete for the processor.
        hand_s += by_hand_seconds(media);
        pool_s += p;
        state.SetIterationTime(p);
    }
    // Grabs over all iterations divided by the summed pool time: 3 iterations make 96 grabs, which
    // in 12 s would be 8 per second.
    state.counters["grabs_per_s"] = pool_s > 0 ? pool_grabs * state.iterations() / pool_s : 0;
    state.counters["ratio_to_by_hand"] = hand_s > 0 ? pool_s / hand_s : 0;
}
BENCHMARK(BM_PoolFastGrabs1080p)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
