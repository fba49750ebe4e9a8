// Time from exec to the first frame on screen of the program, against a bare
// SDL2 + OpenGL + Dear ImGui window that draws one frame, in the same run
// and on the same Xvfb server. Both are timed alike: the screen's centre is
// read until it shows a drawn pixel. Runs alternate, the figures are medians;
// the ratio should stay at or below 1.5.
#include <SDL.h>
#include <SDL_opengl.h>

#include <algorithm>
#include <cstring>
#include <optional>
#include <string_view>

#include <benchmark/benchmark.h>

#include "app_harness.hpp"
#include "imgui.h"
#include "imgui_impl_opengl3.h"
#include "imgui_impl_sdl.h"

namespace {

using namespace std::chrono_literals;

// The baseline: window, GL context, ImGui with its built-in font, one frame
// presented in the program's background grey.
int bare_window() {
    if (SDL_Init(SDL_INIT_VIDEO) != 0) return 1;
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 0);
    SDL_Window* window = SDL_CreateWindow("bare", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, 1440, 1200,
                                          SDL_WINDOW_OPENGL);
    if (!window) return 1;
    SDL_GLContext gl = SDL_GL_CreateContext(window);
    ImGui::CreateContext();
    ImGui::GetIO().IniFilename = nullptr;
    ImGui_ImplSDL2_InitForOpenGL(window, gl);
    ImGui_ImplOpenGL3_Init("#version 130");
    ImGui_ImplOpenGL3_NewFrame();
    ImGui_ImplSDL2_NewFrame();
    ImGui::NewFrame();
    ImGui::TextUnformatted("bare");
    ImGui::Render();
    glClearColor(0.1f, 0.1f, 0.1f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
    SDL_GL_SwapWindow(window);
    SDL_Event event;
    while (SDL_WaitEvent(&event) && event.type != SDL_QUIT) {
    }
    return 0;
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n == 0 ? 0 : n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// From exec to the first drawn pixel at the screen's centre; -1 when none
// came. `log_s` gets the time of the program's first frame-log line, if any.
double seconds_to_first_pixels(const std::string& program, const std::vector<std::string>& args,
                               const std::string& display, const std::filesystem::path& folder,
                               const app_bench::Screen& screen, double* log_s = nullptr) {
    auto log = folder / "frames.log";
    std::filesystem::remove(log);
    // The previous window is gone once the root shows again.
    static std::optional<unsigned long> root;
    if (!root) root = screen.centre();
    app_bench::wait_until([&] { return screen.centre() == *root; }, 5s);
    app_bench::Run run(program, args,
                       {"DISPLAY=" + display, "SDL_VIDEODRIVER=x11", "APPDATA=" + folder.string(),
                        "TOLVANEK_FRAME_LOG=" + log.string()});
    std::optional<double> logged;
    auto since_start = [&] { return std::chrono::duration<double>(app_bench::Clock::now() - run.started()).count(); };
    bool drawn = app_bench::wait_until(
        [&] {
            std::error_code missing;
            if (!logged && std::filesystem::file_size(log, missing) > 0 && !missing) logged = since_start();
            const unsigned long now = screen.centre();
            return now != *root && now != 0;
        },
        60s);
    const double elapsed = since_start();
    if (log_s) *log_s = logged.value_or(elapsed);
    run.stop();
    return drawn ? elapsed : -1;
}

void BM_StartUpAgainstBareWindow(benchmark::State& state) {
    app_bench::Xvfb xvfb;
    if (xvfb.display().empty()) {
        state.SkipWithError("Xvfb did not start");
        return;
    }
    app_bench::Screen screen(xvfb.display());
    if (!screen.ok()) {
        state.SkipWithError("the server refused a connection");
        return;
    }
    auto folder = app_bench::temp_folder("tolvanek-start");
    std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    std::vector<double> programs, bares, logs;
    for (auto _ : state) {
        double log = 0;
        double bare = seconds_to_first_pixels(self, {"--bare-window"}, xvfb.display(), folder, screen);
        double program = seconds_to_first_pixels(app_bench::program(), {}, xvfb.display(), folder, screen, &log);
        if (bare < 0 || program < 0) {
            state.SkipWithError("a window drew no frame");
            return;
        }
        bares.push_back(bare);
        programs.push_back(program);
        logs.push_back(log);
    }
    state.counters["program_ms"] = median(programs) * 1000;
    state.counters["bare_ms"] = median(bares) * 1000;
    // When the program logged its first frame (before its swap), for telling
    // drawing from presenting.
    state.counters["program_log_ms"] = median(logs) * 1000;
    state.counters["ratio"] = median(programs) / median(bares);
    std::filesystem::remove_all(folder);
}

BENCHMARK(BM_StartUpAgainstBareWindow)->Iterations(15)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    if (argc == 2 && std::string_view(argv[1]) == "--bare-window") return bare_window();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
