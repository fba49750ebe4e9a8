// The output-job rebuild for a busy edit, as it runs on the interface thread
// after every change: four ticked frame sizes, two text boxes, three levelled
// tracks with ducking, a two-pass encode, and the checks' file-system calls
// on a local folder.
#include <filesystem>
#include <fstream>
#include <memory>

#include <benchmark/benchmark.h>

#include "app/ops/regenerate.hpp"
#include "app/state/choices.hpp"
#include "engine/media/tools.hpp"
#include "bench_support.hpp"

namespace {

namespace fs = std::filesystem;

struct BusyEdit {
    fs::path folder = fs::temp_directory_path() / "tolvanek-bench-regenerate";
    app::VideoEditorApp app;

    BusyEdit() {
        fs::create_directories(folder);
        const fs::path source = folder / "holiday clip [2024].mp4";
        std::ofstream(source) << "x";
        app.ctx = std::make_shared<bench_support::NullContext>();

        MediaInfo m;
        m.path = source;
        m.file_name = source.filename().string();
        m.video_codec = "h264";
        m.width = 1920;
        m.height = 1080;
        m.fps = 30;
        m.duration = 600;
        m.pix_fmt = "yuv420p";
        for (std::size_t i = 0; i < 3; ++i)
            m.audio_streams.push_back(AudioStreamInfo{"aac", "eng", {}, "stereo", 48000, i});
        app.session.media = m;
        app.session.in_secs = 65.04;
        app.session.out_secs = 125.5;

        app.encode.output_dir = folder.string();
        app.encode.container = app::CONTAINERS.index_of("mp4");
        app.encode.audio_codec = app::AUDIO_CODECS.index_of("aac");
        app.encode.two_pass_enabled = true;
        app.encode.two_pass_size_mb = 50;

        app.prefs.frame_variants = framing::default_frame_variants();
        app.prefs.frame_variants[0].enabled = false;
        for (std::size_t i = 1; i <= 4; ++i) app.prefs.frame_variants[i].enabled = true;

        const LevelMode modes[] = {LevelMode::Loudnorm, LevelMode::SpeechNorm, LevelMode::AutoLevel};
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
        for (int i = 0; i < 2; ++i) {
            TextBox box = TextBox::new_at(0.5f, 0.2f + 0.5f * i, 16.0f / 9, *face);
            box.text = lines[i];
            box.background = i == 1;
            app.text.texts.push_back(box);
        }

        ToolCheck check;
        check.ffmpeg = ToolVersion{ToolVersion::Known{"5.1.6-0+deb12u1", 5, 1}};
        check.ffprobe = check.ffmpeg;
        app.tools.tool_check = check;
    }
    ~BusyEdit() {
        std::error_code ec;
        fs::remove_all(folder, ec);
    }
};

void BM_RegenerateBusyEdit(benchmark::State& state) {
    BusyEdit edit;
    app::ops::regenerate_command(edit.app);
    if (edit.app.outputs.jobs.size() != 4 || edit.app.outputs.jobs[0].commands.size() != 2) {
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

}  // namespace
