// CPU time of one frame of the whole window with a file open and nothing
// changing: the update with every panel, in a headless ImGui context (no
// renderer, no decoding). Goal: 2 ms or less at 1440 x 1200. The counter
// repaints_per_frame shows whether the layout settled (it should be 0).
#include <atomic>
#include <memory>

#include <benchmark/benchmark.h>

#include "app/ops/regenerate.hpp"
#include "app/shell/update.hpp"
#include "imgui.h"
#include "toolkit/font_atlas.hpp"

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

BENCHMARK(BM_FullWindowFrame)->Args({1440, 1200})->Args({900, 1000})->Args({2560, 1440})->Unit(benchmark::kMicrosecond);

}  // namespace
