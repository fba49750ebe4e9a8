// Frames the program draws per second while nothing happens: the tool check
// has finished, no input arrives. The loop sleeps until an event or a repaint
// request, so the figure should be 0.
#include <benchmark/benchmark.h>

#include "app_harness.hpp"

namespace {

using namespace std::chrono_literals;

void BM_IdleFramesPerSecond(benchmark::State& state) {
    app_bench::Xvfb xvfb;
    if (xvfb.display().empty()) {
        state.SkipWithError("Xvfb did not start");
        return;
    }
    auto folder = app_bench::temp_folder("tolvanek-idle");
    auto log = folder / "frames.log";
    double fps = 0;
    for (auto _ : state) {
        std::filesystem::remove(log);
        app_bench::Run run(TOLVANEK_PROGRAM, {},
                           {"DISPLAY=" + xvfb.display(), "SDL_VIDEODRIVER=x11", "APPDATA=" + folder.string(),
                            "TOLVANEK_FRAME_LOG=" + log.string()});
        bool settled = app_bench::wait_until(
            [&] {
                auto lines = app_bench::lines_of(log);
                return !lines.empty() && lines.back().ends_with("gpu 1");
            },
            120s);
        if (!settled) {
            state.SkipWithError("the tool check never finished");
            return;
        }
        // Let the frames after the last message settle, then count.
        std::this_thread::sleep_for(1s);
        auto before = app_bench::lines_of(log).size();
        std::this_thread::sleep_for(10s);
        auto after = app_bench::lines_of(log).size();
        fps = static_cast<double>(after - before) / 10.0;
        run.stop();
    }
    state.counters["idle_fps"] = fps;
    std::filesystem::remove_all(folder);
}

BENCHMARK(BM_IdleFramesPerSecond)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace
