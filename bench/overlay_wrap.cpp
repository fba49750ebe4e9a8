// Wrapping cost: every text box is wrapped on every interface frame unless
// its cache holds, so an uncached wrap must stay far below a frame.
#include <benchmark/benchmark.h>

#include "engine/fonts/fonts.hpp"
#include "engine/overlay/overlay.hpp"

namespace {

const Typeface& open_sans() {
    static const Typeface* t = fonts::load("/usr/share/fonts/truetype/open-sans/OpenSans-Regular.ttf").value();
    return *t;
}

const char* paragraph =
    "Tolvanek lays out overlay text with the same font metrics that drawtext uses, so the preview breaks "
    "lines where the export does. This paragraph is long enough to wrap onto several lines of a box.\n"
    "A second paragraph, with a verylongwordthatmustbecutbetweencharacters to exercise the slow path.";

void uncached_wrap(benchmark::State& state) {
    const auto& face = open_sans();
    for (auto _ : state) benchmark::DoNotOptimize(overlay::wrap(face, paragraph, 12.0f));
}
BENCHMARK(uncached_wrap);

void cached_lines(benchmark::State& state) {
    TextBox box = TextBox::new_at(0.5f, 0.5f, 16.0f / 9.0f, open_sans());
    box.text = paragraph;
    for (auto _ : state) benchmark::DoNotOptimize(box.lines(16.0f / 9.0f));
}
BENCHMARK(cached_lines);

void load_cached(benchmark::State& state) {
    open_sans();
    for (auto _ : state) benchmark::DoNotOptimize(fonts::load("/usr/share/fonts/truetype/open-sans/OpenSans-Regular.ttf"));
}
BENCHMARK(load_cached);

}  // namespace
