// The queue's cost over ffmpeg itself: 20 one-second exports of a batch run
// through the queue against the same 20 commands run one after another by
// hand, plainly, as from a terminal:
//   BM_TwentyExportsQueueAgainstByHand: the checks, the runner and the events
//     applied as the update loop applies them, with no window;
//   BM_TwentyExportsInTheRealWindow: the program's whole frame loop in the
//     real window (SDL, OpenGL, Dear ImGui) on a private Xvfb server, the
//     queue panel drawn with its spinner and progress, "frames" the frames
//     drawn during the run, "interface_cpu_s" the processor time of the
//     program's own threads meanwhile, drawing above all, the exports not
//     counted (goal: ratio at or below 1.03);
// and the interface thread's cost per frame while a run streams progress
// (events, the panel's view and its drawing in a headless ImGui).
#include "bench_support.hpp"
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <sys/resource.h>

#include "imgui.h"
#include "imgui_internal.h"

#include "app/ops/edit.hpp"
#include "app/ops/open_media.hpp"
#include "app/ops/queue.hpp"
#include "app/ops/regenerate.hpp"
#include "app/ops/run_events.hpp"
#include "app/ops/start_up.hpp"
#include "app/shell/update.hpp"
#include "app_harness.hpp"
#include "toolkit/window.hpp"
#include "app/panels/queue_panel.hpp"
#include "app/state/choices.hpp"
#include "engine/ffmpeg/command.hpp"
#include "engine/framing/framing.hpp"
#include "engine/preflight/tokenize.hpp"
#include "platform/process.hpp"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

std::string ffmpeg_program() {
    auto found = platform::find_program("ffmpeg");
    return found ? found->string() : std::string("ffmpeg");
}

bool run_quiet(const std::vector<std::string>& args) {
    platform::ProcessSpec spec;
    spec.program = ffmpeg_program();
    spec.args = args;
    spec.stdin_mode = platform::Stdio::Null;
    spec.stdout_mode = platform::Stdio::Null;
    spec.stderr_mode = platform::Stdio::Null;
    auto child = platform::Child::spawn(spec);
    if (!child) return false;
    auto status = child->wait();
    return status.ok();
}

struct Fixture {
    fs::path dir = fs::temp_directory_path() / "tolvanek-bench-queue";
    std::unique_ptr<app::VideoEditorApp> app = std::make_unique<app::VideoEditorApp>();

    Fixture() {
        fs::create_directories(dir);
        const fs::path source = dir / "one_second.mp4";
        if (!fs::exists(source))
            run_quiet({"-y", "-f", "lavfi", "-i", "testsrc2=s=640x360:r=25:d=1", "-f", "lavfi", "-i",
                       "sine=f=440:d=1", "-c:v", "libx264", "-preset", "veryfast", "-c:a", "aac", "-shortest",
                       source.string()});
        app->ctx = std::make_shared<bench_support::NullContext>();
        app->prefs.frame_variants = framing::default_frame_variants();
        app->prefs.audio_presets = ffmpeg::default_audio_presets();
        app->encode.output_dir = dir.string();
        app->encode.preset = app::PRESETS.index_of("veryfast");
        app::ops::load_media(*app, source);
        app::ops::regenerate_command(*app);
    }
    ~Fixture() {
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
};

// User and system time of this process's own threads, children not counted.
double own_cpu_seconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    auto seconds = [](timeval t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

double by_hand(const std::vector<std::string>& commands) {
    const auto start = Clock::now();
    for (const std::string& command : commands) {
        auto args = runner::tokenize(command);
        bench_support::run_plainly(ffmpeg_program(), std::vector<std::string>(args.begin() + 1, args.end()));
    }
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// The runner alone with the same jobs, for telling its share from the queue's.
double through_runner(const std::vector<std::string>& commands) {
    const auto start = Clock::now();
    std::vector<runner::Job> jobs;
    for (const std::string& command : commands) jobs.push_back({command, std::nullopt, jobs.size()});
    auto handle = runner::start(std::move(jobs), std::nullopt, std::make_shared<bench_support::NullContext>());
    while (true) {
        auto r = handle.try_recv();
        if (r.closed()) break;
        if (!r.has_value()) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            continue;
        }
        if (std::holds_alternative<runner::RunEvent::AllDone>(r.value->value)) break;
    }
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// As the update loop does it: the events once per 60 Hz frame.
double through_queue(app::VideoEditorApp& app, double& checks) {
    const auto start = Clock::now();
    for (auto& item : app.queue.items) item.status = app::QueueStatus::Waiting;
    app::ops::start_run(app, app::ops::run_queue(app));
    checks += std::chrono::duration<double>(Clock::now() - start).count();
    while (app.queue.run) {
        std::this_thread::sleep_for(std::chrono::microseconds(16'667));
        app::ops::drain_run_events(app);
    }
    return std::chrono::duration<double>(Clock::now() - start).count();
}

void BM_TwentyExportsQueueAgainstByHand(benchmark::State& state) {
    Fixture f;
    for (int i = 0; i < 20; ++i) app::ops::add_to_queue(*f.app);
    std::vector<std::string> commands;
    for (const auto& item : f.app->queue.items) commands.push_back(item.command);
    double hand = 0, queue = 0, runner_only = 0, checks = 0;
    for (auto _ : state) {
        hand += by_hand(commands);
        queue += through_queue(*f.app, checks);
        runner_only += through_runner(commands);
    }
    for (const auto& item : f.app->queue.items)
        if (item.status != app::QueueStatus::Done) state.SkipWithError(item.message.c_str());
    const double n = static_cast<double>(state.iterations());
    state.counters["by_hand_s"] = hand / n;
    state.counters["queue_s"] = queue / n;
    state.counters["runner_s"] = runner_only / n;
    state.counters["checks_s"] = checks / n;
    state.counters["ratio"] = queue / hand;
}
BENCHMARK(BM_TwentyExportsQueueAgainstByHand)->Unit(benchmark::kSecond)->Iterations(3)->UseRealTime();

void BM_TwentyExportsInTheRealWindow(benchmark::State& state) {
    app_bench::Xvfb xvfb;
    if (xvfb.display().empty()) {
        state.SkipWithError("Xvfb did not start");
        return;
    }
    xvfb.use();
    const fs::path dir = fs::temp_directory_path() / "tolvanek-bench-queue-window";
    fs::create_directories(dir);
    setenv("APPDATA", dir.c_str(), 1);
    const fs::path source = dir / "one_second.mp4";
    run_quiet({"-y", "-f", "lavfi", "-i", "testsrc2=s=640x360:r=25:d=1", "-f", "lavfi", "-i", "sine=f=440:d=1",
               "-c:v", "libx264", "-preset", "veryfast", "-c:a", "aac", "-shortest", source.string()});
    auto window = toolkit::Window::open(toolkit::WindowOptions{});
    if (!window) {
        state.SkipWithError(window.error().c_str());
        return;
    }
    auto app = app::ops::start_up({window.value()->context(), dir / "config.json"});
    app->encode.output_dir = dir.string();
    app->encode.preset = app::PRESETS.index_of("veryfast");
    app::ops::load_media(*app, source);
    app::ops::regenerate_command(*app);
    for (int i = 0; i < 20; ++i) app::ops::add_to_queue(*app);
    std::vector<std::string> commands;
    for (const auto& item : app->queue.items) commands.push_back(item.command);
    if (commands.size() != 20) {
        state.SkipWithError("the batch did not queue");
        return;
    }
    // Frames until the tool check has answered and the picture shows, as
    // when the user clicks Run all.
    window.value()->run([&](toolkit::Frame& frame) {
        app::shell::update(*app, frame);
        frame.context()->request_repaint();
        return !(app->tools.tool_check && !app->preview.pending_still && frame.number() > 30);
    });
    double hand = 0, queue = 0, interface_cpu = 0;
    std::uint64_t frames = 0;
    for (auto _ : state) {
        hand += by_hand(commands);
        for (auto& item : app->queue.items) item.status = app::QueueStatus::Waiting;
        const double cpu_before = own_cpu_seconds();
        const auto start = Clock::now();
        app::ops::start_run(*app, app::ops::run_queue(*app));
        window.value()->run([&](toolkit::Frame& frame) {
            app::shell::update(*app, frame);
            ++frames;
            return app->queue.run.has_value();
        });
        queue += std::chrono::duration<double>(Clock::now() - start).count();
        interface_cpu += own_cpu_seconds() - cpu_before;
    }
    for (const auto& item : app->queue.items)
        if (item.status != app::QueueStatus::Done) state.SkipWithError(item.message.c_str());
    const double n = static_cast<double>(state.iterations());
    state.counters["by_hand_s"] = hand / n;
    state.counters["window_s"] = queue / n;
    state.counters["frames"] = static_cast<double>(frames) / n;
    state.counters["frames_per_s"] = static_cast<double>(frames) / queue;
    state.counters["interface_cpu_s"] = interface_cpu / n;
    state.counters["ratio"] = queue / hand;
    app.reset();
    window.value().reset();
    std::error_code ec;
    fs::remove_all(dir, ec);
}
BENCHMARK(BM_TwentyExportsInTheRealWindow)->Unit(benchmark::kSecond)->Iterations(3)->UseRealTime();

// One frame's work on the interface thread while an encode streams its
// progress and log: the run's events, the queue panel's view, its drawing.
void BM_FrameWhileARunStreams(benchmark::State& state) {
    Fixture f;
    for (int i = 0; i < 5; ++i) app::ops::add_to_queue(*f.app);
    auto& item = f.app->queue.items[0];
    item.command = "ffmpeg \\\n  -y \\\n  -re \\\n  -f lavfi \\\n  -i testsrc2=s=640x360:r=25:d=600 \\\n"
                   "  -c:v libx264 \\\n  -preset veryfast \\\n  \"" + (f.dir / "long.mp4").string() + "\"";
    item.duration = 600;
    f.app->queue.run = runner::start({runner::Job{item.command, std::nullopt, 0}}, std::nullopt, f.app->ctx);
    for (int i = 0; i < 500; ++i) app::append_log(f.app->queue.run_log, "frame=  123 fps= 25 q=28.0 size= 1024kB");

    ImGui::CreateContext();
    ImGuiIO& io = ImGui::GetIO();
    io.IniFilename = nullptr;
    io.DisplaySize = ImVec2(1440, 900);
    io.DeltaTime = 1.0f / 60;
    unsigned char* pixels = nullptr;
    int w = 0, h = 0;
    io.Fonts->GetTexDataAsAlpha8(&pixels, &w, &h);
    namespace qp = app::panels::queue_panel;
    std::this_thread::sleep_for(std::chrono::milliseconds(500));  // the encode is under way
    for (auto _ : state) {
        ImGui::NewFrame();
        ImGui::Begin("central");
        // The "FFmpeg output" section open, its 500 lines in play.
        ImGui::PushID("queue");
        ImGui::GetStateStorage()->SetInt(ImGui::GetID("###run_log"), 1);
        ImGui::PopID();
        app::ops::drain_run_events(*f.app);
        const auto now = qp::Clock::now();
        qp::settle_clipboard(*f.app, now);
        const qp::View view = qp::view(*f.app, now);
        auto intents = qp::draw(view, {});
        app::ops::apply_intents(*f.app, qp::in_order(std::move(intents)), qp::apply);
        qp::leave_emptied_batch(*f.app);
        ImGui::End();
        ImGui::Render();
        state.PauseTiming();
        std::this_thread::sleep_for(std::chrono::milliseconds(4));  // room for new events
        state.ResumeTiming();
    }
    if (f.app->queue.items[0].status != app::QueueStatus::Running) state.SkipWithError("the encode is not running");
    bool log_drawn = false;
    for (ImGuiWindow* window : GImGui->Windows) log_drawn = log_drawn || std::strstr(window->Name, "run_log_lines");
    if (!log_drawn) state.SkipWithError("the log was not drawn");
    std::fprintf(stderr, "last progress: %s\n", f.app->queue.items[0].message.c_str());
    ImGui::DestroyContext();
    f.app->queue.run.reset();
}
BENCHMARK(BM_FrameWhileARunStreams)->Unit(benchmark::kMicrosecond)->Iterations(300);

}  // namespace
