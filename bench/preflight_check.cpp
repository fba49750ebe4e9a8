// The check runs for every job after every edit; one generated command of a
// typical job: a crop and scale, text overlays, two mixed and levelled tracks
// with ducking.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>

#include "engine/ffmpeg/command.hpp"
#include "engine/framing/framing.hpp"
#include "engine/preflight/check.hpp"

namespace {

void check_one_command(benchmark::State& state) {
    auto dir = std::filesystem::temp_directory_path() / "tolvanek-bench-check";
    std::filesystem::create_directories(dir);
    auto source_path = dir / "source clip.mp4";
    auto font_path = dir / "font.ttf";
    // One byte each is enough to have files at the paths the command names. What the check knows
    // of the media comes from the MediaInfo filled in below, not from these bytes.
    std::ofstream(source_path) << "x";
    std::ofstream(font_path) << "x";

    MediaInfo source;
    source.path = source_path;
    source.video_codec = "h264";
    source.duration = 120;
    source.color_transfer = "bt709";
    // Three streams with indexes 0 to 2, of which the command uses 0 and 1. The sample_rates list
    // further down has one entry for each of the three.
    for (std::size_t i = 0; i < 3; ++i) {
        AudioStreamInfo a;
        a.codec = "aac";
        a.sample_rate = 48000;
        a.channel_layout = "stereo";
        a.index = i;
        source.audio_streams.push_back(a);
    }
    // Filled in by hand, so the result does not depend on the ffmpeg installed. If the generated
    // command comes to use another encoder, filter or muxer, its name belongs in these sets as
    // well.
    ToolCheck tools;
    tools.ffmpeg.value = ToolVersion::Known{"5.1.9", 5, 1};
    tools.encoders = NameSet{"libx264", "aac", "libopus", "libx265"};
    tools.filters = NameSet{"crop",   "scale",  "drawtext", "drawbox",   "volume",
                            "loudnorm", "aformat", "amix",  "alimiter", "asplit", "sidechaincompress", "anull"};
    tools.muxers = NameSet{"mp4", "matroska", "mov", "webm", "gif", "webp", "mp3"};

    framing::FrameVariant variant;
    variant.aspect = framing::AspectRatio{1, 1};
    variant.height = 720;
    variant.crop.zoom = 0.8f;
    CommandSpec spec;
    spec.input = source_path.string();
    spec.output = (dir / "source clip_00-00-10_ab12cd_square.mp4").string();
    spec.start = 10;
    spec.end = 30;
    spec.preset = "medium";
    spec.transform = variant.frame(framing::PictureBounds{std::nullopt, 1920, 1080}).transform(1920, 1080);
    spec.tracks = {AudioTrack{{}, 0}, AudioTrack{{}, 1}};
    spec.tracks[1].settings.level_mode = LevelMode::Loudnorm;
    spec.tracks[1].settings.limiter_db = -1.0f;
    spec.sample_rates = {48000, 48000, 48000};
    spec.sidechain = Sidechain{};
    spec.sidechain->target = 0;
    spec.sidechain->trigger = 1;
    // Two lines, at y 80 and 120, with characters that need escaping in a filter graph.
    for (int line = 0; line < 2; ++line) {
        ffmpeg::TextDraw::Text t;
        t.text = "Day " + std::to_string(line) + ": it's 5:30, [arrival]";
        t.font_path = font_path.string();
        t.x = 40.5f;
        t.w = 600.0f;
        t.y = 80.0f + 40.0f * line;
        t.size = 32;
        t.border = 2;
        spec.texts.push_back({t});
    }
    // Generated once, outside the loop, so only the check is timed.
    const std::string command = ffmpeg::generate_command(spec);

    // Holds pointers to the two locals, which therefore have to live as long as the context is
    // used.
    preflight::CheckContext context{&tools, &source};
    // A command that failed early would measure only part of the check.
    if (auto verdict = preflight::check(command, context); !verdict.passed()) {
        state.SkipWithError(verdict.problem->c_str());
    } else {
        for (auto _ : state) benchmark::DoNotOptimize(preflight::check(command, context));
    }
    // Reached on both branches, since the failed one only marks the benchmark as skipped and does
    // not return.
    std::filesystem::remove_all(dir);
}
BENCHMARK(check_one_command)->Unit(benchmark::kMicrosecond);

}  // namespace
