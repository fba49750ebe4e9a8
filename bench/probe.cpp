// MediaInfo::probe against the same ffprobe command run plainly, as from a
// terminal (spawned directly, its output read to the end); the "ratio"
// counter is probe time over bare time.
// The file: $TOLVANEK_BENCH_MEDIA, else build/test-media/plain.mp4 (made by the tests).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>

#include "bench_support.hpp"
#include "engine/media/media.hpp"
#include "engine/media/probe.hpp"
#include "platform/path.hpp"

namespace {

// The environment variable wins whenever it is set. The default path is built from
// BENCH_SOURCE_DIR, so it does not depend on the folder the benchmark is started from.
std::filesystem::path bench_file() {
    if (const char* file = std::getenv("TOLVANEK_BENCH_MEDIA")) return file;
    return std::filesystem::path(BENCH_SOURCE_DIR) / ".." / "build" / "test-media" / "plain.mp4";
}

void ProbeOverBareFfprobe(benchmark::State& state) {
    auto file = std::filesystem::absolute(bench_file());
    const std::string ffprobe = platform::path_to_utf8(media::resolve_tool("ffprobe", std::nullopt));
    const std::vector<std::string> args = {"-v", "error", "-print_format", "json", "-show_format", "-show_streams",
                                           platform::path_to_utf8(file)};

    using clock = std::chrono::steady_clock;
    clock::duration bare{0}, probe{0};
    // The two runs alternate within each iteration, so a slow spell of the machine affects both
    // sums and not just one.
    for (auto _ : state) {
        auto t0 = clock::now();
        auto run = bench_support::run_plainly(ffprobe, args);
        auto t1 = clock::now();
        auto info = MediaInfo::probe(file, std::nullopt);
        auto t2 = clock::now();
        if (!run.ok || !info) {
            // If the probe gave a result, the bare run must be what failed; otherwise the probe's
            // own error is shown, even when both failed.
            state.SkipWithError(info ? "ffprobe did not run" : info.error().c_str());
            break;
        }
        benchmark::DoNotOptimize(info);
        bare += t1 - t0;
        probe += t2 - t1;
        // Only the probe is reported as the benchmark's time.
        state.SetIterationTime(std::chrono::duration<double>(t2 - t1).count());
    }
    double bare_s = std::chrono::duration<double>(bare).count();
    double probe_s = std::chrono::duration<double>(probe).count();
    // kAvgIterations divides the sum by the number of iterations: 2000 ms over 40 runs is shown as
    // 50. The ratio needs no such flag, as both of its sums cover the same runs.
    state.counters["bare_ms"] = benchmark::Counter(bare_s * 1000, benchmark::Counter::kAvgIterations);
    state.counters["probe_ms"] = benchmark::Counter(probe_s * 1000, benchmark::Counter::kAvgIterations);
    state.counters["ratio"] = bare_s > 0 ? probe_s / bare_s : 0;
}
BENCHMARK(ProbeOverBareFfprobe)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(40);

}  // namespace
