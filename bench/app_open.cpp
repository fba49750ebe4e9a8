// Open -> first picture, as a user sees it: the program under a private Xvfb
// server, its tool check answered, "Open file…" clicked, the file dialog
// answering at once with the 1080p test file; timed from the dialog's answer
// to the picture on screen (pixels of the preview read back from the server).
// The anchor is what a user would run by hand for the same facts: ffprobe of
// the file, then ffmpeg writing the first frame as RGBA at the preview's
// size, both run plainly one after the other. Runs alternate; the figures are medians. Goal: ratio at
// or below 1.2.
// The file: $TOLVANEK_BENCH_MEDIA, else build/test-media/long1080.mp4.
// $TOLVANEK_BENCH_OTHER_PROGRAM names another build to run in the same
// turns, for the figures before a change ("other_ms", "other_ratio").
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "app_harness.hpp"
#include "bench_support.hpp"
#include "engine/media/media.hpp"
#include "engine/media/probe.hpp"
#include "engine/preview/grab.hpp"
#include "engine/preview/player.hpp"
#include "platform/path.hpp"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n == 0 ? 0 : n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// A strongly coloured pixel: the test picture, never the grey interface.
bool coloured(unsigned long pixel) {
    const int r = int(pixel >> 16 & 0xFF), g = int(pixel >> 8 & 0xFF), b = int(pixel & 0xFF);
    return std::max({r, g, b}) - std::min({r, g, b}) > 120;
}

// Where the preview picture of a 16:9 file lands, from the window's corner:
// a row of points across its middle.
std::vector<std::pair<int, int>> picture_points(std::pair<int, int> origin) {
    std::vector<std::pair<int, int>> points;
    for (int i = 0; i < 9; ++i) points.push_back({origin.first + 420 + i * 80, origin.second + 260});
    return points;
}

bool picture_shown(const app_bench::Screen& screen, const std::vector<std::pair<int, int>>& points) {
    int count = 0;
    for (auto [x, y] : points) count += coloured(screen.pixel(x, y)) ? 1 : 0;
    return count >= 5;
}

double seconds_since(fs::file_time_type then) {
    return std::chrono::duration<double>(fs::file_time_type::clock::now() - then).count();
}

// The program started, settled, the file opened through the dialog: the
// seconds from the dialog's answer to the picture; -1 on failure.
double program_open(const std::string& program, const app_bench::Xvfb& xvfb, const app_bench::Screen& screen,
                    const fs::path& folder, const fs::path& file) {
    const auto log = folder / "frames.log", asked = folder / "asked";
    fs::remove(log);
    fs::remove(asked);
    const auto bin = app_bench::answering_dialog(folder, file, asked);
    app_bench::Run run(program, {},
                       {"DISPLAY=" + xvfb.display(), "SDL_VIDEODRIVER=x11", "APPDATA=" + (folder / "data").string(),
                        "TOLVANEK_FRAME_LOG=" + log.string(), app_bench::path_with(bin)});
    const bool settled = app_bench::wait_until(
        [&] {
            auto lines = app_bench::lines_of(log);
            return !lines.empty() && lines.back().ends_with("gpu 1");
        },
        120s);
    std::optional<std::pair<int, int>> origin;
    app_bench::wait_until([&] { return (origin = app_bench::window_origin(xvfb.display())).has_value(); }, 10s);
    if (!settled || !origin) return -1;
    std::this_thread::sleep_for(300ms);
    const auto points = picture_points(*origin);
    if (picture_shown(screen, points)) return -1;  // not the picture of this open
    if (!app_bench::click(xvfb.display(), origin->first + 50, origin->second + 16)) return -1;
    if (!app_bench::wait_until([&] { return fs::exists(asked); }, 20s)) return -1;
    if (!app_bench::wait_until([&] { return picture_shown(screen, points); }, 60s)) return -1;
    const double seconds = seconds_since(fs::last_write_time(asked));
    run.stop();
    return seconds;
}

// ffprobe, then the first frame at the preview's size, as a user would type
// them.
double by_hand(const fs::path& file, const MediaInfo& info) {
    player::VideoPlayer sizes;
    sizes.load(info.width, info.height, info.duration, info.fps, 0);
    const std::string ffprobe = platform::path_to_utf8(media::resolve_tool("ffprobe", std::nullopt));
    const auto ffmpeg = media::resolve_tool("ffmpeg", std::nullopt);
    const auto start = app_bench::Clock::now();
    auto probe = bench_support::run_plainly(
        ffprobe, {"-v", "error", "-print_format", "json", "-show_format", "-show_streams", platform::path_to_utf8(file)});
    const std::uint32_t w = sizes.preview_width, h = sizes.preview_height;
    auto spec = grab::grab_command(ffmpeg, file, 0, w, h, false, false, grab::rgba);
    auto frame = bench_support::run_plainly(spec.program, spec.args);
    if (!probe.ok || frame.stdout_bytes != static_cast<long long>(w) * h * 4) return -1;
    return std::chrono::duration<double>(app_bench::Clock::now() - start).count();
}

void BM_OpenToFirstPicture(benchmark::State& state) {
    app_bench::Xvfb xvfb;
    if (xvfb.display().empty()) {
        state.SkipWithError("Xvfb did not start");
        return;
    }
    app_bench::Screen screen(xvfb.display());
    const fs::path file = bench_support::long_1080_file();
    auto info = MediaInfo::probe(file, std::nullopt);
    if (!screen.ok() || !info) {
        state.SkipWithError("no server connection or no 1080p file");
        return;
    }
    const auto folder = app_bench::temp_folder("tolvanek-open");
    // $TOLVANEK_BENCH_OTHER_PROGRAM, another build, runs in the same turns.
    const char* other = std::getenv("TOLVANEK_BENCH_OTHER_PROGRAM");
    std::vector<double> programs, hands, others;
    for (auto _ : state) {
        const double hand = by_hand(file, info.value());
        const double program = program_open(TOLVANEK_PROGRAM, xvfb, screen, folder, file);
        const double then = other && *other ? program_open(other, xvfb, screen, folder, file) : 0;
        if (hand < 0 || program < 0 || then < 0) {
            state.SkipWithError("a run failed");
            break;
        }
        hands.push_back(hand);
        programs.push_back(program);
        others.push_back(then);
    }
    if (other && *other) {
        state.counters["other_ms"] = median(others) * 1000;
        state.counters["other_ratio"] = median(others) / median(hands);
    }
    state.counters["program_ms"] = median(programs) * 1000;
    state.counters["by_hand_ms"] = median(hands) * 1000;
    state.counters["ratio"] = median(hands) > 0 ? median(programs) / median(hands) : 0;
    fs::remove_all(folder);
}
BENCHMARK(BM_OpenToFirstPicture)->Iterations(7)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
