// Wall time of the whole FFmpeg build check against its slowest single query.
// The check runs its five queries side by side, so the ratio should stay
// near 1 rather than near the sum of the queries.
#include <algorithm>
#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "engine/media/media.hpp"
#include "engine/media/tools.hpp"
#include "platform/process.hpp"

namespace {

std::optional<std::string> program(const char* name) {
    auto found = platform::find_program(name);
    if (!found) return std::nullopt;
    return found->string();
}

double seconds_of(auto&& work) {
    auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void BM_CheckAgainstSlowestQuery(benchmark::State& state) {
    auto ffmpeg = program("ffmpeg"), ffprobe = program("ffprobe");
    if (!ffmpeg || !ffprobe) {
        state.SkipWithError("ffmpeg or ffprobe is not on PATH");
        return;
    }
    const std::vector<std::string> encoders = {"libx264", "libx265", "libvpx-vp9", "aac"};
    const std::vector<std::string> filters = {"scale", "crop", "amix"};
    const std::vector<std::string> muxers = {"mp4", "matroska", "webm"};
    double ratio_sum = 0, serial_sum = 0;
    for (auto _ : state) {
        double check = seconds_of([&] {
            benchmark::DoNotOptimize(media::check_tools(ffmpeg, ffprobe, encoders, filters, muxers));
        });
        state.PauseTiming();
        double slowest = 0, total = 0;
        auto query = [&](const std::string& tool, const char* argument) {
            double t = seconds_of([&] { benchmark::DoNotOptimize(media::run_tool(tool, argument)); });
            slowest = std::max(slowest, t);
            total += t;
        };
        for (const char* argument : {"-version", "-encoders", "-filters", "-muxers"}) query(*ffmpeg, argument);
        query(*ffprobe, "-version");
        ratio_sum += check / slowest;
        serial_sum += total / slowest;
        state.ResumeTiming();
    }
    state.counters["check_over_slowest_query"] = ratio_sum / static_cast<double>(state.iterations());
    // What running the queries one after another would cost, for comparison.
    state.counters["sum_over_slowest_query"] = serial_sum / static_cast<double>(state.iterations());
}
BENCHMARK(BM_CheckAgainstSlowestQuery)->Unit(benchmark::kMillisecond)->Iterations(10);

}  // namespace
