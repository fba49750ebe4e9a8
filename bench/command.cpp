// Generating one export command per frame size and reading it back, as the
// interface does on every edit.
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "engine/ffmpeg/command.hpp"
#include "engine/framing/framing.hpp"
#include "engine/preflight/invocation.hpp"
#include "engine/preflight/tokenize.hpp"

namespace {

// Five output frames of a 1920x1080 source, as the frame-size list gives them.
std::vector<CommandSpec> specs() {
    // The same 1920 by 1080 is given again to transform() below, so a change of source size has to
    // be made in both places.
    const framing::PictureBounds bounds{std::nullopt, 1920, 1080};
    // Heights and aspects are paired by index, and the loop bound of 5 has to match both arrays.
    // Entry 2, for example, is a 9:16 frame 1920 high.
    const std::uint32_t heights[] = {1080, 720, 1920, 1080, 480};
    const framing::AspectRatio aspects[] = {{16, 9}, {16, 9}, {9, 16}, {1, 1}, {4, 3}};
    std::vector<CommandSpec> out;
    for (int i = 0; i < 5; ++i) {
        framing::FrameVariant variant;
        variant.aspect = aspects[i];
        variant.height = heights[i];
        variant.crop.zoom = 0.8f;
        CommandSpec spec;
        spec.input = "C:\\Users\\someone\\Videos\\holiday clip [2024].mp4";
        spec.output = "C:\\Users\\someone\\Videos\\out\\holiday clip [2024]_00-01-05_ab12cd.mp4";
        spec.start = 65.04;
        spec.end = 125.5;
        spec.preset = "medium";
        spec.transform = variant.frame(bounds).transform(1920, 1080);
        spec.tracks = {AudioTrack{{}, 0}, AudioTrack{{}, 1}};
        spec.tracks[1].settings.level_mode = LevelMode::Loudnorm;
        spec.sample_rates = {48000, 44100};
        spec.sidechain = Sidechain{};
        spec.sidechain->target = 0;
        spec.sidechain->trigger = 1;
        for (int line = 0; line < 3; ++line) {
            ffmpeg::TextDraw::Text t;
            // The colons, apostrophe, comma and brackets all have a meaning in ffmpeg's filter
            // syntax, so each text makes the generator escape and the reader undo it.
            t.text = "Day " + std::to_string(line) + ": it's 5:30, [arrival]";
            t.font_path = "C:/Windows/Fonts/arial.ttf";
            t.x = 40.5f;
            t.w = 600.0f;
            // The three lines sit 40 apart, at y 80, 120 and 160.
            t.y = 80.0f + 40.0f * line;
            t.size = 32;
            t.border = 2;
            spec.texts.push_back({t});
        }
        out.push_back(std::move(spec));
    }
    return out;
}

void GenerateAndReadBack(benchmark::State& state) {
    // Built before the loop, so filling in the specs is not part of the measured time.
    const auto all = specs();
    for (auto _ : state) {
        for (const CommandSpec& spec : all) {
            const std::string command = ffmpeg::generate_command(spec);
            const std::vector<std::string> args = runner::tokenize(command);
            const auto inv = preflight::Invocation::parse(args);
            // Adding up the filters of each parsed graph gives one number that depends on the
            // whole round trip. DoNotOptimize then keeps the compiler from dropping the work as
            // unused.
            std::size_t filters = 0;
            for (const auto& g : inv.globals)
                if (g.value) filters += preflight::parse_graph(*g.value).size();
            for (const auto& out : inv.outputs)
                if (auto vf = out.simple_filter(false)) filters += preflight::parse_graph(*vf).size();
            benchmark::DoNotOptimize(filters);
        }
    }
    // One iteration handles all five specs, so the reported time is for five commands while the
    // items rate is per command.
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(all.size()));
}
BENCHMARK(GenerateAndReadBack)->Unit(benchmark::kMicrosecond);

}  // namespace
