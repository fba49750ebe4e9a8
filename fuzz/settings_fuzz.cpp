// The settings file read at start-up: a record that reads writes with the
// program's own writer and reads back equal, the second write gives the same
// bytes, and the state it maps onto stays within the ranges the settings
// widgets keep, saving and reading back to the same state.
#include <cmath>
#include <cstdlib>
#include <string>

#include "app/settings/app_config.hpp"
#include "app/settings/config_mapping.hpp"
#include "app/state/choices.hpp"
#include "support/fuzz_support.hpp"

namespace {

bool in(double value, double low, double high) { return std::isfinite(value) && value >= low && value <= high; }

void check_state(const app::VideoEditorApp& a, const std::string& written) {
    const app::EncodeChoices& e = a.encode;
    const app::Preferences& p = a.prefs;
    fuzz::require(e.video_codec < app::VIDEO_CODECS.size() && e.audio_codec < app::AUDIO_CODECS.size() &&
                      e.container < app::CONTAINERS.size() && e.preset < app::PRESETS.size() &&
                      e.nvenc_preset < app::NVENC_PRESETS.size() && e.qsv_preset < app::QSV_PRESETS.size() &&
                      e.amf_quality < app::AMF_QUALITIES.size() && e.gif_dither < app::GIF_DITHERS.size() &&
                      e.gif_palette < app::GIF_PALETTES.size(),
                  "every name index is inside its list", written);
    fuzz::require(e.crf <= 51 && e.gif_colors >= 4 && e.gif_colors <= 256 && e.webp_quality <= 100 &&
                      e.webp_effort <= 6,
                  "integers that reach ffmpeg stay in their encoders' ranges", written);
    fuzz::require(in(e.two_pass_size_mb, 1, 100000) && in(e.anim_fps, 1, 60),
                  "sizes and rates that reach ffmpeg stay in their ranges", written);
    fuzz::require(in(p.timeline_bar_h, app::min_timeline_bar_h, app::max_timeline_bar_h),
                  "the strip height stays in its range", written);
}

std::string font_path() {
    const char* path = std::getenv("TOLVANEK_FUZZ_FONT");
    return path ? path : "/usr/share/fonts/truetype/open-sans/OpenSans-Regular.ttf";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto first = app::read_app_config(fuzz::as_text(data, size));
    if (!first) {
        fuzz::require(!first.error().empty(), "a refused file says why");
        return 0;
    }
    app::AppConfig config = first.value();

    // The writer refuses non-finite numbers, so a record holding one would
    // lose every later save.
    auto written = app::write_app_config(config);
    fuzz::require(bool(written), "a record that reads also writes", written ? std::string_view{} : written.error());
    auto again = app::read_app_config(written.value());
    fuzz::require(bool(again), "a written record reads back", again ? written.value() : again.error());
    fuzz::require(again.value() == config, "a written record reads back equal", written.value());
    auto rewritten = app::write_app_config(again.value());
    fuzz::require(rewritten && rewritten.value() == written.value(), "a second write gives the same bytes",
                  written.value());

    // Fonts are loaded from the disk: a file naming any font maps with one
    // the harness knows (loaded once, then cached).
    if (config.text_font) config.text_font = font_path();
    app::VideoEditorApp state;
    app::apply_config(config, state);
    check_state(state, written.value());
    fuzz::require(bool(state.prefs.text_font) == bool(config.text_font), "a font that loads is the default font",
                  written.value());

    // What start-up made of the file, saved and read at the next start,
    // gives the same state.
    app::AppConfig saved = app::config_of(state);
    auto saved_text = app::write_app_config(saved);
    fuzz::require(bool(saved_text), "the mapped state writes", saved_text ? std::string_view{} : saved_text.error());
    auto reread = app::read_app_config(saved_text.value());
    fuzz::require(reread && reread.value() == saved, "the saved state reads back equal", saved_text.value());
    app::VideoEditorApp next;
    app::apply_config(reread.value(), next);
    fuzz::require(app::config_of(next) == saved, "the saved state maps onto the same state", saved_text.value());
    return 0;
}
