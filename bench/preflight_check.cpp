// The check runs for every job after every edit; one typical command.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>

#include "preflight.hpp"

namespace {

void check_one_command(benchmark::State& state) {
    auto dir = std::filesystem::temp_directory_path() / "tolvanek-bench-check";
    std::filesystem::create_directories(dir);
    auto source_path = dir / "source clip.mp4";
    std::ofstream(source_path) << "x";

    MediaInfo source;
    source.path = source_path;
    source.video_codec = "h264";
    source.duration = 120;
    source.color_transfer = "bt709";
    for (std::size_t i = 0; i < 3; ++i) {
        AudioStreamInfo a;
        a.codec = "aac";
        a.sample_rate = 48000;
        a.channel_layout = "stereo";
        a.index = i;
        source.audio_streams.push_back(a);
    }
    ToolCheck tools;
    tools.ffmpeg.value = ToolVersion::Known{"5.1.9", 5, 1};
    tools.encoders = NameSet{"libx264", "aac", "libopus", "libx265"};
    tools.filters = NameSet{"crop", "scale", "drawtext", "volume", "loudnorm", "aformat", "amix", "alimiter"};
    tools.muxers = NameSet{"mp4", "matroska", "mov", "webm", "gif", "webp", "mp3"};

    std::string command = "ffmpeg \\\n  -y \\\n  -hide_banner \\\n  -ss 00:00:10.000 \\\n  -i \"" + source_path.string() +
                          "\" \\\n  -t 00:00:20.000 \\\n  -filter_complex "
                          "\"[0:a:0]volume=0.8,loudnorm,aformat=sample_rates=48000[a0];[0:a:1]alimiter=limit=0.9:level=0[a1];"
                          "[a0][a1]amix=inputs=2:normalize=0[aout]\" \\\n  -map 0:V:0 \\\n  -map \"[aout]\" \\\n  -vf "
                          "\"crop=1080:1080:420:0,scale=720:720,drawtext=text='Hello\\, world':fontsize=40\" \\\n  -c:v "
                          "libx264 \\\n  -crf 23 \\\n  -preset medium \\\n  -c:a aac \\\n  -b:a 160k \\\n  \"" +
                          (dir / "out_square.mp4").string() + "\"";
    preflight::CheckContext context{&tools, &source};
    for (auto _ : state) benchmark::DoNotOptimize(preflight::check(command, context));
    std::filesystem::remove_all(dir);
}
BENCHMARK(check_one_command)->Unit(benchmark::kMicrosecond);

}  // namespace
