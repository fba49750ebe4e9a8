// Frames the program draws per second while nothing happens, with the 1080p
// test file open as a user leaves it: the tool check has finished, the file
// was opened through the dialog and its picture and thumbnails have come,
// no input arrives. The loop sleeps until an event or a repaint request, so
// the figure should be 0. "before_open_fps" is the same count before the
// file is opened.
// The file: $TOLVANEK_BENCH_MEDIA, else build/test-media/long1080.mp4.
#include <benchmark/benchmark.h>

#include "app_harness.hpp"
#include "bench_support.hpp"

namespace {

using namespace std::chrono_literals;

double frames_per_second(const std::filesystem::path& log, std::chrono::seconds span) {
    auto before = app_bench::lines_of(log).size();
    std::this_thread::sleep_for(span);
    auto after = app_bench::lines_of(log).size();
    return static_cast<double>(after - before) / static_cast<double>(span.count());
}

void BM_IdleFramesPerSecond(benchmark::State& state) {
    app_bench::Xvfb xvfb;
    if (xvfb.display().empty()) {
        state.SkipWithError("Xvfb did not start");
        return;
    }
    const auto file = bench_support::long_1080_file();
    if (!std::filesystem::exists(file)) {
        state.SkipWithError("no 1080p file");
        return;
    }
    auto folder = app_bench::temp_folder("tolvanek-idle");
    auto log = folder / "frames.log", asked = folder / "asked";
    const auto bin = app_bench::answering_dialog(folder, file, asked);
    double fps = 0, before_open = 0;
    for (auto _ : state) {
        std::filesystem::remove(log);
        app_bench::Run run(app_bench::program(), {},
                           {"DISPLAY=" + xvfb.display(), "SDL_VIDEODRIVER=x11", "APPDATA=" + folder.string(),
                            "TOLVANEK_FRAME_LOG=" + log.string(), app_bench::path_with(bin)});
        bool settled = app_bench::wait_until(
            [&] {
                auto lines = app_bench::lines_of(log);
                return !lines.empty() && lines.back().ends_with("gpu 1");
            },
            120s);
        std::optional<std::pair<int, int>> origin;
        app_bench::wait_until([&] { return (origin = app_bench::window_origin(xvfb.display())).has_value(); }, 10s);
        if (!settled || !origin) {
            state.SkipWithError("the tool check never finished");
            return;
        }
        // Let the frames after the last message settle, then count.
        std::this_thread::sleep_for(1s);
        before_open = frames_per_second(log, 5s);
        // Open the file, then move the pointer off the window, as a user
        // who has opened a file and looks at it.
        if (!app_bench::click(xvfb.display(), origin->first + 50, origin->second + 16) ||
            !app_bench::wait_until([&] { return std::filesystem::exists(asked); }, 20s)) {
            state.SkipWithError("the file dialog was not asked");
            return;
        }
        app_bench::run_tool({"xdotool", "mousemove", "0", "0"}, {"DISPLAY=" + xvfb.display()});
        // The picture, the thumbnails and the black-bar check come within
        // seconds; what is left is the idle cost.
        std::this_thread::sleep_for(8s);
        fps = frames_per_second(log, 10s);
        run.stop();
    }
    state.counters["idle_fps"] = fps;
    state.counters["before_open_fps"] = before_open;
    std::filesystem::remove_all(folder);
}

BENCHMARK(BM_IdleFramesPerSecond)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace
