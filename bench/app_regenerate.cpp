// The output-job rebuild as it runs on the interface thread after every
// change: a busy edit of a real probed clip (four ticked frame sizes, two
// text boxes, three levelled tracks with ducking, a two-pass encode, the
// installed FFmpeg's listings, the checks' file-system calls on a local
// folder), the same with more texts or more sizes, and single edits applied
// through the path the program takes: one intent, then one rebuild.
#include <filesystem>
#include <memory>
#include <string>

#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include "app/ops/adopt_media.hpp"
#include "app/ops/edit.hpp"
#include "app/ops/regenerate.hpp"
#include "app/ops/tool_check.hpp"
#include "app/state/choices.hpp"
#include "app/windows/frame_sizes.hpp"
#include "app/windows/text_window.hpp"
#include "engine/ffmpeg/containers.hpp"
#include "engine/media/media.hpp"
#include "engine/media/probe.hpp"
#include "engine/media/tools.hpp"
#include "platform/path.hpp"
#include "bench_support.hpp"

namespace {

namespace fs = std::filesystem;

// A real clip, probed as opening it probes: 1080p at 30 fps with three
// stereo tracks, made once per run in a folder of its own.
const fs::path& real_clip() {
    static const fs::path clip = [] {
        const fs::path folder = fs::temp_directory_path() / "tolvanek-bench-regenerate-media";
        fs::create_directories(folder);
        const fs::path file = folder / "holiday clip [2024].mp4";
        const std::string ffmpeg = platform::path_to_utf8(media::resolve_tool("ffmpeg", std::nullopt));
        const auto made = bench_support::run_plainly(
            ffmpeg, {"-v", "error", "-y", "-f", "lavfi", "-i", "color=c=0x336699:size=1920x1080:rate=30:duration=10",
                     "-f", "lavfi", "-i", "sine=f=440:d=10", "-f", "lavfi", "-i", "sine=f=550:d=10", "-f", "lavfi",
                     "-i", "sine=f=660:d=10", "-map", "0", "-map", "1", "-map", "2", "-map", "3", "-c:v", "libx264",
                     "-preset", "ultrafast", "-c:a", "aac", "-ac", "2", platform::path_to_utf8(file)});
        return made.ok ? file : fs::path();
    }();
    return clip;
}

// The installed FFmpeg as the start-up check finds it (its listings; no GPU tests).
const ToolCheck& installed_tools() {
    static const ToolCheck check = [] {
        const auto muxers = ffmpeg::required_muxers();
        return media::check_tools(std::nullopt, std::nullopt,
                                  {app::ops::required_encoders.begin(), app::ops::required_encoders.end()},
                                  {app::ops::required_filters.begin(), app::ops::required_filters.end()},
                                  {muxers.begin(), muxers.end()});
    }();
    return check;
}

struct BusyEdit {
    fs::path folder = fs::temp_directory_path() / "tolvanek-bench-regenerate";
    app::VideoEditorApp app;
    bool opened = false;

    explicit BusyEdit(std::size_t sizes = 4, std::size_t texts = 2) {
        fs::create_directories(folder);
        app.ctx = std::make_shared<bench_support::NullContext>();
        auto probed = MediaInfo::probe(real_clip(), std::nullopt);
        if (!probed || probed.value().audio_streams.size() != 3) return;
        app::ops::adopt_media(app, real_clip(), std::move(probed).value());
        opened = true;
        app.session.in_secs = 2.04;
        app.session.out_secs = 8.5;

        app.encode.output_dir = folder.string();
        app.encode.container = app::CONTAINERS.index_of("mp4");
        app.encode.audio_codec = app::AUDIO_CODECS.index_of("aac");
        app.encode.two_pass_enabled = true;
        app.encode.two_pass_size_mb = 50;

        // The four shaped defaults, then more of the same shapes with tags of their own.
        const auto defaults = framing::default_frame_variants();
        auto& variants = app.prefs.frame_variants;
        variants = {defaults[0]};
        variants[0].enabled = false;
        for (std::size_t i = 0; i < sizes; ++i) {
            framing::FrameVariant v = defaults[1 + i % 4];
            if (i >= 4) {
                v.name += fmt::format(" {}", i);
                v.suffix += fmt::format("-{}", i);
                v.crop.zoom = 0.5f + 0.01f * static_cast<float>(i);
            }
            v.enabled = true;
            variants.push_back(v);
        }

        const LevelMode modes[] = {LevelMode::Loudnorm, LevelMode::SpeechNorm, LevelMode::AutoLevel};
        app.audio.tracks.clear();
        for (std::uint64_t i = 0; i < 3; ++i) {
            AudioTrack track{{}, i};
            track.settings.level_mode = modes[i];
            track.settings.limiter_db = -1.0f;
            app.audio.tracks.push_back(track);
        }
        app.audio.sidechain = Sidechain{};
        app.audio.sidechain->target = 0;
        app.audio.sidechain->trigger = 1;

        const Typeface* face = fonts::load("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf").value();
        const char* lines[] = {"Holiday 2024", "Day two, at the lake\nwith everyone"};
        for (std::size_t i = 0; i < texts; ++i) {
            const float y = texts == 1 ? 0.2f : 0.05f + 0.85f * static_cast<float>(i) / static_cast<float>(texts - 1);
            TextBox box = TextBox::new_at(0.5f, y, 16.0f / 9, *face);
            box.text = i < 2 ? lines[i] : fmt::format("Caption {} of the day", i);
            box.background = i % 2 == 1;
            app.text.texts.push_back(box);
        }

        app.tools.tool_check = installed_tools();
    }
    ~BusyEdit() {
        std::error_code ec;
        fs::remove_all(folder, ec);
    }

    bool built(std::size_t jobs) {
        if (!opened) return false;
        app::ops::regenerate_command(app);
        if (app.outputs.jobs.size() != jobs || app.outputs.jobs[0].commands.size() != 2) return false;
        // Every check runs to its end only on commands that pass.
        for (const app::OutputJob& job : app.outputs.jobs)
            for (const auto& verdict : job.verdicts)
                if (!verdict.passed()) return false;
        return app.outputs.problems.empty();
    }
};

void BM_RegenerateBusyEdit(benchmark::State& state) {
    BusyEdit edit;
    if (!edit.built(4)) {
        state.SkipWithError("the busy edit did not give four two-pass jobs");
        return;
    }
    for (auto _ : state) {
        edit.app.text.texts[0].x = edit.app.text.texts[0].x == 0.2f ? 0.21f : 0.2f;  // a real change each time
        app::ops::regenerate_command(edit.app);
        benchmark::DoNotOptimize(edit.app.outputs.jobs.data());
    }
}
BENCHMARK(BM_RegenerateBusyEdit)->Unit(benchmark::kMicrosecond);

// A full rebuild of the busy edit's four sizes with 1, 10 or 50 texts.
void BM_RegenerateTexts(benchmark::State& state) {
    BusyEdit edit(4, static_cast<std::size_t>(state.range(0)));
    if (!edit.built(4)) {
        state.SkipWithError("the edit did not give four two-pass jobs");
        return;
    }
    for (auto _ : state) {
        edit.app.text.texts[0].x = edit.app.text.texts[0].x == 0.2f ? 0.21f : 0.2f;
        app::ops::regenerate_command(edit.app);
        benchmark::DoNotOptimize(edit.app.outputs.jobs.data());
    }
}
BENCHMARK(BM_RegenerateTexts)->Arg(1)->Arg(10)->Arg(50)->Unit(benchmark::kMicrosecond);

// A full rebuild of the busy edit's two texts with 1, 10 or 50 sizes.
void BM_RegenerateSizes(benchmark::State& state) {
    const auto sizes = static_cast<std::size_t>(state.range(0));
    BusyEdit edit(sizes, 2);
    if (!edit.built(sizes)) {
        state.SkipWithError("the edit did not give a two-pass job per size");
        return;
    }
    for (auto _ : state) {
        edit.app.text.texts[0].x = edit.app.text.texts[0].x == 0.2f ? 0.21f : 0.2f;
        app::ops::regenerate_command(edit.app);
        benchmark::DoNotOptimize(edit.app.outputs.jobs.data());
    }
}
BENCHMARK(BM_RegenerateSizes)->Arg(1)->Arg(10)->Arg(50)->Unit(benchmark::kMicrosecond);

// One size's crop zoomed in the frame sizes window, ten sizes and ten texts.
void BM_EditSizeCrop(benchmark::State& state) {
    BusyEdit edit(10, 10);
    if (!edit.built(10)) {
        state.SkipWithError("the edit did not give ten two-pass jobs");
        return;
    }
    namespace sizes = app::windows::frame_sizes;
    float zoom = 0.8f;
    for (auto _ : state) {
        zoom = zoom == 0.8f ? 0.75f : 0.8f;
        const std::vector<sizes::Intent> intents{sizes::SetZoom{3, zoom}};
        app::ops::apply_intents(edit.app, intents, sizes::apply);
        benchmark::DoNotOptimize(edit.app.outputs.jobs.data());
    }
}
BENCHMARK(BM_EditSizeCrop)->Unit(benchmark::kMicrosecond);

// One text's words typed in the Text window, ten sizes and ten texts.
void BM_EditTextContent(benchmark::State& state) {
    BusyEdit edit(10, 10);
    if (!edit.built(10)) {
        state.SkipWithError("the edit did not give ten two-pass jobs");
        return;
    }
    namespace text = app::windows::text_window;
    bool longer = false;
    for (auto _ : state) {
        longer = !longer;
        const std::vector<text::Intent> intents{text::SetText{longer ? "Caption 5 of the day!" : "Caption 5 of the day"}};
        app::ops::apply_intents(edit.app, intents,
                                [&](app::VideoEditorApp& a, const text::Intent& i) { return text::apply(a, 5, i); });
        benchmark::DoNotOptimize(edit.app.outputs.jobs.data());
    }
}
BENCHMARK(BM_EditTextContent)->Unit(benchmark::kMicrosecond);

}  // namespace
