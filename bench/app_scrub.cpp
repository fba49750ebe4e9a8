// Scrubbing through the timeline as the program does it, in a headless ImGui
// frame loop over the 10-minute 1080p test file
// ($TOLVANEK_BENCH_MEDIA, else build/test-media/long1080.mp4).
//   HoverScrub/N: the pointer sweeps 1/N of the timeline in six seconds (N 10:
//     about 10 s of the file a second, N 60: about 1.7 s);
//     "shown_per_s" counts the new pictures the scrub decoder delivers,
//     "bare_per_s" the same kind of grabs run by hand one after another at
//     the times hovered, "ratio" the first over the second (goal >= 0.9).
//     "decodes" counts the decodes started (cancelled ones give no picture),
//     "cancelled" those cancelled.
//     At rest "stale" is 1 when the picture left is not the last target's frame.
//   FilmstripZoom: the view zooms from the whole file to 1 s around the
//     middle; "requested" counts the distinct tiles the strip asked for,
//     "shown" those that were drawn with their own picture, "decoded" the
//     tiles the cache decoded (a tile asked twice would be decoded twice),
//     "kept" and "cap" the tiles held at the end and the cache's bound.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <set>
#include <thread>

#include "app/ops/frame_steps.hpp"
#include "app/ops/open_media.hpp"
#include "app/panels/sections.hpp"
#include "app/panels/timeline_layout.hpp"
#include "app/state/video_editor_app.hpp"
#include "engine/fonts/fonts.hpp"
#include "engine/media/media.hpp"
#include "bench_support.hpp"
#include "engine/preview/frame_numbers.hpp"
#include "engine/preview/grab.hpp"
#include "imgui.h"
#include "platform/process.hpp"
#include "toolkit/font_atlas.hpp"

namespace thumbs {

struct ThumbnailsInside {
    explicit ThumbnailsInside(Thumbnails& t) : tiles(t.tiles), loaded(t.loaded), width(t.width), height(t.height) {}
    std::unordered_map<TileKey, Tile, TileKeyHash>& tiles;
    std::uint64_t& loaded;
    std::uint32_t& width;
    std::uint32_t& height;
};

}  // namespace thumbs

namespace scrub {

// The running decode, which tells one decode from the next.
struct ScrubDecoderInside {
    explicit ScrubDecoderInside(const ScrubDecoder& d) : in_flight(d.in_flight) {}
    const std::optional<InFlight>& in_flight;
};

}  // namespace scrub

namespace {

using Clock = std::chrono::steady_clock;

using bench_support::WakingContext;

std::filesystem::path bench_file() { return bench_support::long_1080_file(); }

// The loop's steps around the timeline in a headless ImGui frame.
struct Loop {
    std::shared_ptr<WakingContext> context = std::make_shared<WakingContext>();
    app::VideoEditorApp app;
    toolkit::FontAtlas atlas;
    toolkit::Input input;
    ImGuiContext* gui = nullptr;
    std::uint64_t number = 0;
    static constexpr float width = 1600;

    explicit Loop(bool filmstrip) {
        gui = ImGui::CreateContext();
        ImGuiIO& io = ImGui::GetIO();
        io.IniFilename = nullptr;
        io.DisplaySize = ImVec2(width, 700);
        io.DeltaTime = 1.0f / 60;
        atlas.build(fonts::ui_definitions());
        unsigned char* pixels = nullptr;
        int w = 0, h = 0;
        io.Fonts->GetTexDataAsAlpha8(&pixels, &w, &h);
        app.ctx = context;
        app.prefs.show_filmstrip = filmstrip;
        app::ops::load_media(app, bench_file());
    }
    ~Loop() { ImGui::DestroyContext(gui); }

    void frame() {
        context->wait_for_frame();
        app::ops::poll_preview(app);
        app.preview.hover_time.reset();
        toolkit::Frame f(input, app.ctx, atlas, ++number);
        ImGui::NewFrame();
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(ImGui::GetIO().DisplaySize);
        ImGui::Begin("bench", nullptr, ImGuiWindowFlags_NoDecoration);
        ImGui::SetCursorScreenPos(ImVec2(0, 300));
        app::panels::timeline_section(app, f);
        ImGui::End();
        ImGui::Render();
        app::ops::send_scrub_request(app);
    }
    float strip_y() const { return 300 + 30 + 34 + 8; }
};

using bench_support::bare_grab;

void HoverScrub(benchmark::State& state) {
    const double sweep_s = 6;
    const auto ffmpeg = media::resolve_tool("ffmpeg", std::nullopt);
    double shown_rate = 0, bare_rate = 0, stale = 0;
    for (auto _ : state) {
        Loop loop(false);
        if (!loop.app.session.media) {
            state.SkipWithError("the benchmark file does not open");
            return;
        }
        auto& io = ImGui::GetIO();
        auto& scrub = loop.app.preview.scrub;
        std::vector<std::pair<double, bool>> delivered;  // time and kind of each new picture
        std::optional<std::pair<double, bool>> last;
        // Each decode has a cancel flag of its own; holding the last one keeps
        // its address from being reused by the next.
        scrub::ScrubDecoderInside inside(scrub);
        std::shared_ptr<std::atomic<bool>> seen;
        int started = 0, cancelled = 0;
        auto count = [&] {
            auto now = inside.in_flight ? inside.in_flight->cancel : nullptr;
            if (now == seen) return;
            if (seen && seen->load()) ++cancelled;
            if (now) ++started;
            seen = std::move(now);
        };
        const auto t0 = Clock::now();
        double elapsed = 0;
        while ((elapsed = std::chrono::duration<double>(Clock::now() - t0).count()) < sweep_s) {
            // A slow sweep, as a person looking for a spot.
            const float x = 100 + static_cast<float>(elapsed / sweep_s) * (Loop::width - 200) / static_cast<float>(state.range(0));
            io.MousePos = ImVec2(x, loop.strip_y());
            loop.frame();
            count();
            if (scrub.current) {
                const std::pair<double, bool> now{scrub.current->time, scrub.current->exact};
                if (!last || *last != now) delivered.push_back(now);
                last = now;
            }
        }
        const double swept = elapsed;
        // At rest: the last hovered time's exact frame must be what stays.
        const std::optional<double> final_target = loop.app.preview.hover_time;
        for (auto guard = Clock::now() + std::chrono::seconds(30); Clock::now() < guard;) {
            loop.frame();
            if (final_target && scrub.exact_at(*final_target)) break;
        }
        stale = final_target && scrub.exact_at(*final_target) ? 0 : 1;
        shown_rate = static_cast<double>(delivered.size()) / swept;

        // The same pictures grabbed by hand, one after another, with the
        // commands the decoder runs (normal priority).
        const auto b0 = Clock::now();
        for (const auto& [t, exact] : delivered)
            benchmark::DoNotOptimize(bare_grab(grab::grab_command(ffmpeg, loop.app.session.media->path, t, scrub.width,
                                                                  scrub.height, exact, false, grab::rgba)));
        const double bare_s = std::chrono::duration<double>(Clock::now() - b0).count();
        bare_rate = bare_s > 0 ? static_cast<double>(delivered.size()) / bare_s : 0;
        state.counters["pictures"] = static_cast<double>(delivered.size());
        state.counters["decodes"] = started;
        state.counters["cancelled"] = cancelled;
    }
    state.counters["shown_per_s"] = shown_rate;
    state.counters["bare_per_s"] = bare_rate;
    state.counters["ratio"] = bare_rate > 0 ? shown_rate / bare_rate : 0;
    state.counters["stale"] = stale;
}
BENCHMARK(HoverScrub)->Arg(10)->Arg(60)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

void FilmstripZoom(benchmark::State& state) {
    for (auto _ : state) {
        Loop loop(true);
        if (!loop.app.session.media) {
            state.SkipWithError("the benchmark file does not open");
            return;
        }
        auto& app = loop.app;
        auto& cache = app.preview.thumbs;
        thumbs::ThumbnailsInside inside(cache);
        const double D = app.session.media->duration;
        ImGui::GetIO().MousePos = ImVec2(-100, -100);
        std::set<std::pair<int, std::uint32_t>> requested, shown;
        const int steps = 24;
        for (int step = 0; step <= steps; ++step) {
            const double span = D * std::pow(1.0 / D, static_cast<double>(step) / steps);
            app.view.span = span;
            app.view.centre_on(D / 2, D);
            // Let each zoom level settle as a user pausing would (at most 3 s).
            for (auto guard = Clock::now() + std::chrono::seconds(3); Clock::now() < guard;) {
                loop.frame();
                if (cache.in_flight_count() == 0) break;
            }
            loop.frame();
            const std::uint8_t level = app.preview.thumb_level;
            const auto range = app::panels::timeline_layout::tile_range(level, cache.duration, app.view);
            for (std::uint32_t i = range.first; i <= range.last; ++i) {
                requested.insert({level, i});
                auto it = inside.tiles.find(thumbs::TileKey{i, level});
                if (it != inside.tiles.end() && it->second.texture) shown.insert({level, i});
            }
        }
        state.counters["requested"] = static_cast<double>(requested.size());
        state.counters["shown"] = static_cast<double>(shown.size());
        state.counters["decoded"] = static_cast<double>(inside.loaded);
        state.counters["kept"] = static_cast<double>(inside.tiles.size());
        state.counters["cap"] = static_cast<double>(thumbs::tile_cap(inside.height));
        state.counters["tile_kb"] = static_cast<double>(inside.width) * inside.height * 4 / 1024.0;
    }
}
BENCHMARK(FilmstripZoom)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace
