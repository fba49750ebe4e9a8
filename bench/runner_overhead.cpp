// The queue runner's cost over ffmpeg itself: the wall time of one encode run
// through the runner against the same command run plainly, as from a
// terminal (spawned directly, its progress on stderr read as it comes), as a
// ratio; and how long a stop takes to end a running encode.
#include "bench_support.hpp"
#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/process.hpp"
#include "engine/runner/queue.hpp"
#include "engine/preflight/tokenize.hpp"

namespace {

using NoContext = bench_support::NullContext;

using Clock = std::chrono::steady_clock;

// Falls back to the bare name when the search finds nothing, so both ways of running still get a
// program to start.
std::string ffmpeg_program() {
    auto found = platform::find_program("ffmpeg");
    return found ? found->string() : std::string("ffmpeg");
}

// The picture comes from lavfi's test source, so no media file is needed and the length alone sets
// the work: at 25 frames a second, 20 seconds is 500 frames. The -y matters because repeated
// iterations write the same path, and ffmpeg would otherwise not overwrite it unasked.
std::string encode_command(const std::filesystem::path& out, int seconds) {
    return "ffmpeg \\\n  -y \\\n  -f lavfi \\\n  -i \"testsrc2=s=640x360:r=25:d=" + std::to_string(seconds) +
           "\" \\\n  -c:v libx264 \\\n  -preset veryfast \\\n  \"" + out.string() + "\"";
}

double direct_seconds(const std::string& command) {
    // Split before the clock starts, so the direct time holds only the process. The first argument
    // is the word ffmpeg, dropped below because the program is passed separately.
    auto args = runner::tokenize(command);
    auto start = Clock::now();
    // A failed run counts as 0 seconds; if every run fails the sum stays 0, and the benchmark then
    // reports a ratio of 0 instead of dividing by it.
    if (!bench_support::run_plainly(ffmpeg_program(), std::vector<std::string>(args.begin() + 1, args.end())).ok)
        return 0;
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// Until AllDone.
void drain(runner::RunHandle& handle) {
    while (true) {
        auto r = handle.try_recv();
        // A closed channel ends the wait too, since no AllDone can follow and the loop would
        // otherwise spin for good.
        if (r.closed()) return;
        if (!r.has_value()) {
            // Sleeping leaves the processor to the encode, at the price of noticing the end a
            // millisecond or so late, which is part of both figures taken through this function.
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            continue;
        }
        if (std::holds_alternative<runner::RunEvent::AllDone>(r.value->value)) return;
    }
}

double runner_seconds(const std::string& command) {
    // The clock starts before the runner does, so its setup counts as overhead along with the
    // encode and the wait for AllDone.
    auto start = Clock::now();
    auto handle = runner::start({runner::Job{command, std::nullopt, 0}}, ffmpeg_program(), std::make_shared<NoContext>());
    drain(handle);
    return std::chrono::duration<double>(Clock::now() - start).count();
}

void BM_RunnerAgainstDirect(benchmark::State& state) {
    auto out = std::filesystem::temp_directory_path() / "tolvanek-bench-runner.mp4";
    std::string command = encode_command(out, 20);
    double direct = 0, through_runner = 0;
    // The two ways take turns within one iteration, so a machine that slows down during the
    // benchmark weighs on both sums. Sums of 10 s direct and 10.5 s through the runner give a
    // ratio of 1.05.
    for (auto _ : state) {
        direct += direct_seconds(command);
        through_runner += runner_seconds(command);
    }
    std::error_code ec;
    std::filesystem::remove(out, ec);
    state.counters["direct_s"] = direct / static_cast<double>(state.iterations());
    state.counters["runner_s"] = through_runner / static_cast<double>(state.iterations());
    state.counters["ratio"] = direct > 0 ? through_runner / direct : 0;
}
BENCHMARK(BM_RunnerAgainstDirect)->Unit(benchmark::kSecond)->Iterations(5);

void BM_StopLatency(benchmark::State& state) {
    auto out = std::filesystem::temp_directory_path() / "tolvanek-bench-stop.mp4";
    // An hour of video, 90000 frames, so that the encode is still busy when it is cancelled.
    std::string command = encode_command(out, 3600);
    double total = 0;
    for (auto _ : state) {
        auto handle = runner::start({runner::Job{command, std::nullopt, 0}}, ffmpeg_program(), std::make_shared<NoContext>());
        while (true) {  // until the encode reports progress
            auto r = handle.try_recv();
            if (r.closed()) break;
            if (r.has_value() && std::holds_alternative<runner::RunEvent::Progress>(r.value->value)) break;
            // Sleeps only when nothing is waiting; events other than Progress are taken off and
            // dropped without delay.
            if (!r.has_value()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        // Timing from the first progress report keeps ffmpeg's start-up out of the figure, which
        // runs from the cancel to AllDone.
        auto start = Clock::now();
        handle.cancel();
        drain(handle);
        total += std::chrono::duration<double>(Clock::now() - start).count();
    }
    std::error_code ec;
    std::filesystem::remove(out, ec);
    state.counters["stop_ms"] = total * 1000 / static_cast<double>(state.iterations());
}
// The time the library prints covers each whole iteration, start-up included; the stop alone is in
// stop_ms.
BENCHMARK(BM_StopLatency)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
