// CPU time of one frame of the whole window with a file open and nothing
// changing.
//   BM_FullWindowFrame: the update with every panel, in a headless ImGui
//     context (no renderer, no decoding, no picture). Goal: 2 ms or less at
//     1440 x 1200. The counter repaints_per_frame shows whether the layout
//     settled (it should be 0).
//   BM_RealWindowFrame: the frame as the program draws it, in the real
//     window (SDL, OpenGL, Dear ImGui) on a private Xvfb server, with a
//     1080p file of three audio tracks open, two text boxes on its picture
//     and the picture shown. "gui_ms" is the interface thread's CPU time per
//     frame (update, drawing, rendering, presenting), "update_ms" the share
//     of the update, "wall_ms" the time per frame.
#include <time.h>

#include <atomic>
#include <filesystem>
#include <memory>

#include <benchmark/benchmark.h>

#include "app/ops/open_media.hpp"
#include "app/ops/regenerate.hpp"
#include "app/ops/start_up.hpp"
#include "app/shell/update.hpp"
#include "app_harness.hpp"
#include "engine/fonts/fonts.hpp"
#include "imgui.h"
#include "toolkit/font_atlas.hpp"
#include "toolkit/window.hpp"

namespace {

class CountingContext : public ports::Context {
public:
    void request_repaint() override { ++repaints; }
    void request_repaint_after(std::chrono::nanoseconds) override {}
    std::chrono::nanoseconds predicted_frame_time() const override { return std::chrono::nanoseconds(16'666'667); }
    ports::TextureHandle load_texture(std::string, const ports::Image&) override { return nullptr; }
    void set_fonts(ports::FontDefinitions) override {}
    std::atomic<long> repaints{0};
};

void BM_FullWindowFrame(benchmark::State& state) {
    ImGui::CreateContext();
    ImGuiIO& io = ImGui::GetIO();
    io.IniFilename = nullptr;
    io.DisplaySize = ImVec2(static_cast<float>(state.range(0)), static_cast<float>(state.range(1)));
    io.DeltaTime = 1.0f / 60;
    unsigned char* pixels = nullptr;
    int w = 0, h = 0;
    io.Fonts->GetTexDataAsAlpha8(&pixels, &w, &h);
    toolkit::FontAtlas atlas;
    toolkit::Input input;
    auto context = std::make_shared<CountingContext>();
    auto app = std::make_unique<app::VideoEditorApp>();
    app->ctx = context;
    MediaInfo m;
    m.path = "/clips/clip.mp4";
    m.file_name = "clip.mp4";
    m.duration = 600;
    m.width = 1920;
    m.height = 1080;
    m.video_codec = "h264";
    m.audio_codec = "aac";
    m.fps = 25;
    m.bitrate_kbps = 8000;
    app->session.media = m;
    app->session.out_secs = 600;
    app->encode.output_dir = "/tmp";
    app::ops::regenerate_command(*app);
    std::uint64_t number = 0;
    auto frame = [&] {
        ImGui::NewFrame();
        toolkit::Frame f(input, context, atlas, ++number);
        app::shell::update(*app, f);
        ImGui::Render();
    };
    for (int i = 0; i < 10; ++i) frame();
    context->repaints = 0;
    long frames = 0;
    for (auto _ : state) {
        frame();
        ++frames;
    }
    state.counters["repaints_per_frame"] = static_cast<double>(context->repaints) / static_cast<double>(frames);
    app.reset();
    ImGui::DestroyContext();
}

double thread_cpu_seconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

// Ten seconds of 1080p30 with three tone tracks.
bool make_clip(const std::filesystem::path& file) {
    return app_bench::run_tool({"ffmpeg", "-hide_banner", "-loglevel", "error", "-y", "-nostdin", "-f", "lavfi", "-i",
                                "testsrc2=s=1920x1080:r=30:d=10", "-f", "lavfi", "-i", "sine=f=440:d=10", "-f",
                                "lavfi", "-i", "sine=f=660:d=10", "-f", "lavfi", "-i", "sine=f=880:d=10", "-map",
                                "0:v", "-map", "1:a", "-map", "2:a", "-map", "3:a", "-c:v", "libx264", "-preset",
                                "veryfast", "-g", "60", "-c:a", "aac", file.string()},
                               {});
}

void BM_RealWindowFrame(benchmark::State& state) {
    app_bench::Xvfb xvfb;
    if (xvfb.display().empty()) {
        state.SkipWithError("Xvfb did not start");
        return;
    }
    xvfb.use();
    const auto folder = app_bench::temp_folder("tolvanek-frame");
    setenv("APPDATA", folder.c_str(), 1);
    const auto clip = folder / "three_tracks.mp4";
    if (!make_clip(clip)) {
        state.SkipWithError("could not make the clip");
        return;
    }
    toolkit::WindowOptions options;
    auto window = toolkit::Window::open(options);
    if (!window) {
        state.SkipWithError(window.error().c_str());
        return;
    }
    auto app = app::ops::start_up({window.value()->context(), folder / "config.json"});
    app::ops::load_media(*app, clip);
    if (!app->session.media || app->session.media->audio_streams.size() != 3) {
        state.SkipWithError("the clip did not open with three audio tracks");
        return;
    }
    const float aspect = 16.0f / 9.0f;
    for (auto [y, words] : {std::pair{0.2f, "A title over the picture"}, std::pair{0.8f, "and a caption below it"}}) {
        app->text.texts.push_back(TextBox::new_at(0.5f, y, aspect, *fonts::default_font()));
        app->text.texts.back().text = words;
    }
    app::ops::regenerate_command(*app);

    const int measured = static_cast<int>(state.range(0));
    int frames = 0, settled_at = -1;
    double update_s = 0, cpu_start = 0;
    app_bench::Clock::time_point wall_start;
    for (auto _ : state) {
        window.value()->run([&](toolkit::Frame& frame) {
            const double before = thread_cpu_seconds();
            app::shell::update(*app, frame);
            const double after = thread_cpu_seconds();
            // A frame after every frame, as while the pointer moves.
            frame.context()->request_repaint();
            ++frames;
            const bool ready = app->tools.tool_check && !app->preview.pending_still &&
                               app->preview.player.shown_texture && frame.number() > 30;
            if (settled_at < 0) {
                if (ready) {
                    settled_at = frames;
                    cpu_start = after;
                    wall_start = app_bench::Clock::now();
                }
                return frames < 20'000;
            }
            update_s += after - before;
            return frames - settled_at < measured;
        });
    }
    if (settled_at < 0) {
        state.SkipWithError("the picture never showed");
        return;
    }
    const double n = measured;
    state.counters["gui_ms"] = (thread_cpu_seconds() - cpu_start) / n * 1000;
    state.counters["update_ms"] = update_s / n * 1000;
    state.counters["wall_ms"] = std::chrono::duration<double>(app_bench::Clock::now() - wall_start).count() / n * 1000;
    app.reset();
    window.value().reset();
    std::filesystem::remove_all(folder);
}

BENCHMARK(BM_RealWindowFrame)->Arg(300)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

BENCHMARK(BM_FullWindowFrame)->Args({1440, 1200})->Args({900, 1000})->Args({2560, 1440})->Unit(benchmark::kMicrosecond);

}  // namespace
