// Time from exec to the first drawn frame of the program, against a bare
// SDL2 + OpenGL + Dear ImGui window that draws one frame, in the same run
// and on the same Xvfb server. The ratio should stay at or below 1.5.
#include <SDL.h>
#include <SDL_opengl.h>

#include <cstring>
#include <string_view>

#include <benchmark/benchmark.h>

#include "app_harness.hpp"
#include "imgui.h"
#include "imgui_impl_opengl3.h"
#include "imgui_impl_sdl.h"

namespace {

using namespace std::chrono_literals;

// The baseline: window, GL context, ImGui with its built-in font, one frame
// presented, then a line in the log.
int bare_window(const char* log_path) {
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
    glClear(GL_COLOR_BUFFER_BIT);
    ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
    SDL_GL_SwapWindow(window);
    if (std::FILE* log = std::fopen(log_path, "a")) {
        std::fputs("frame 1\n", log);
        std::fclose(log);
    }
    SDL_Event event;
    while (SDL_WaitEvent(&event) && event.type != SDL_QUIT) {
    }
    return 0;
}

double seconds_to_first_frame(const std::string& program, const std::vector<std::string>& args,
                              const std::string& display, const std::filesystem::path& folder) {
    auto log = folder / "frames.log";
    std::filesystem::remove(log);
    app_bench::Run run(program, args,
                       {"DISPLAY=" + display, "SDL_VIDEODRIVER=x11", "APPDATA=" + folder.string(),
                        "TOLVANEK_FRAME_LOG=" + log.string()});
    bool drawn = app_bench::wait_until([&] { return !app_bench::lines_of(log).empty(); }, 60s);
    auto elapsed = std::chrono::duration<double>(app_bench::Clock::now() - run.started()).count();
    run.stop();
    return drawn ? elapsed : -1;
}

void BM_StartUpAgainstBareWindow(benchmark::State& state) {
    app_bench::Xvfb xvfb;
    if (xvfb.display().empty()) {
        state.SkipWithError("Xvfb did not start");
        return;
    }
    auto folder = app_bench::temp_folder("tolvanek-start");
    std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    double program_sum = 0, bare_sum = 0;
    for (auto _ : state) {
        double bare = seconds_to_first_frame(self, {"--bare-window", (folder / "frames.log").string()},
                                             xvfb.display(), folder);
        double program = seconds_to_first_frame(TOLVANEK_PROGRAM, {}, xvfb.display(), folder);
        if (bare < 0 || program < 0) {
            state.SkipWithError("a window drew no frame");
            return;
        }
        bare_sum += bare;
        program_sum += program;
    }
    auto n = static_cast<double>(state.iterations());
    state.counters["program_ms"] = program_sum / n * 1000;
    state.counters["bare_ms"] = bare_sum / n * 1000;
    state.counters["ratio"] = program_sum / bare_sum;
    std::filesystem::remove_all(folder);
}

BENCHMARK(BM_StartUpAgainstBareWindow)->Iterations(10)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::string_view(argv[1]) == "--bare-window") return bare_window(argv[2]);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
