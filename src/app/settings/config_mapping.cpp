/*
 * Copies settings between the optional fields of AppConfig and the plain ones of the state's
 * EncodeChoices and Preferences. apply_config fills each field from the record or a default,
 * turning names into list indexes and limiting numbers. config_of goes the other way and stores
 * names again, so reordering a list does not change what a saved file means. A new key needs a
 * line in both functions, or its value is lost on one of the two trips.
 */
#include "app/settings/config_mapping.hpp"

#include <algorithm>

#include "app/state/choices.hpp"
#include "platform/process.hpp"

namespace app {

namespace {

// The ranges the settings widgets keep these values in.
constexpr std::uint32_t max_crf = 51;
constexpr std::uint32_t min_gif_colors = 4, max_gif_colors = 256;
constexpr std::uint32_t max_webp_quality = 100;
constexpr std::uint32_t max_webp_effort = 6;
constexpr double min_two_pass_mb = 1, max_two_pass_mb = 100000;
constexpr double min_anim_fps = 1, max_anim_fps = 60;

// A missing name takes the default here, while an unknown one is left to index_of.
std::size_t index_in(const NameList& list, const std::optional<std::string>& name) {
    return name ? list.index_of(*name) : list.default_index;
}

// Copied into a string because AppConfig owns its text.
std::string name_in(const NameList& list, std::size_t index) { return std::string(list.name_at(index)); }

}  // namespace

void apply_config(const AppConfig& config, VideoEditorApp& app) {
    EncodeChoices& e = app.encode;
    Preferences& p = app.prefs;
    p.ffmpeg_path = config.ffmpeg_path.value_or("");
    p.ffprobe_path = config.ffprobe_path.value_or("");
    e.output_dir = config.output_dir.value_or("");
    p.arnndn_model_paths = config.arnndn_model_paths.value_or(std::vector<std::string>{});
    e.video_codec = index_in(VIDEO_CODECS, config.video_codec);
    e.audio_codec = index_in(AUDIO_CODECS, config.audio_codec);
    e.container = index_in(CONTAINERS, config.container);
    e.preset = index_in(PRESETS, config.preset);
    e.nvenc_preset = index_in(NVENC_PRESETS, config.nvenc_preset);
    e.qsv_preset = index_in(QSV_PRESETS, config.qsv_preset);
    e.amf_quality = index_in(AMF_QUALITIES, config.amf_quality);
    // The value is unsigned, so only the top needs a limit: 60 becomes 51, and an absent key gives
    // 18.
    e.crf = std::min(config.crf.value_or(18), max_crf);
    e.faststart = config.faststart.value_or(true);
    e.apply_tonemapping = config.apply_tonemapping.value_or(false);
    e.two_pass_enabled = config.two_pass_enabled.value_or(false);
    // An absent key gives 500, and a stored 0 is raised to 1.
    e.two_pass_size_mb = std::clamp(config.two_pass_size_mb.value_or(500.0), min_two_pass_mb, max_two_pass_mb);
    e.anim_fps = std::clamp(config.anim_fps.value_or(15.0), min_anim_fps, max_anim_fps);
    e.anim_loop = config.anim_loop.value_or(true);
    // Limited at both ends: 2 becomes 4, 1000 becomes 256.
    e.gif_colors = std::clamp(config.gif_colors.value_or(256u), min_gif_colors, max_gif_colors);
    e.gif_dither = index_in(GIF_DITHERS, config.gif_dither);
    e.gif_palette = index_in(GIF_PALETTES, config.gif_palette);
    e.webp_quality = std::min(config.webp_quality.value_or(75u), max_webp_quality);
    e.webp_effort = std::min(config.webp_effort.value_or(4u), max_webp_effort);
    e.webp_lossless = config.webp_lossless.value_or(false);
    p.show_filmstrip = config.show_filmstrip.value_or(true);
    p.show_hover_preview = config.show_hover_preview.value_or(true);
    // The reader refuses non-finite numbers, so clamp sees a real value.
    p.timeline_bar_h = std::clamp(config.timeline_bar_h.value_or(min_timeline_bar_h), min_timeline_bar_h,
                                  max_timeline_bar_h);
    // Only an absent or null key brings the defaults. An empty list in the file is kept as an
    // empty list.
    p.audio_presets = config.audio_presets ? *config.audio_presets : ffmpeg::default_audio_presets();
    p.frame_variants = config.frame_variants ? *config.frame_variants : framing::default_frame_variants();
    // Has to follow the assignment above, since a list from the file may have nothing ticked
    // either.
    framing::tick_source_if_none(p.frame_variants);
    // Cleared first, so that a font set earlier does not survive a missing key or a failed load.
    p.text_font = nullptr;
    if (config.text_font) {
        // The stored path is UTF-8; a path built straight from the string would be read in the
        // ANSI code page on Windows.
        auto loaded = fonts::load(platform::path_from_utf8(*config.text_font));
        if (loaded) p.text_font = loaded.value();
    }
}

AppConfig config_of(const VideoEditorApp& app) {
    const EncodeChoices& e = app.encode;
    const Preferences& p = app.prefs;
    AppConfig c;
    // Assigning a plain value fills the optional, so an empty path is saved as "" and not as null.
    // Both read back as an empty path.
    c.ffmpeg_path = p.ffmpeg_path;
    c.ffprobe_path = p.ffprobe_path;
    c.output_dir = e.output_dir;
    c.arnndn_model_paths = p.arnndn_model_paths;
    c.video_codec = name_in(VIDEO_CODECS, e.video_codec);
    c.audio_codec = name_in(AUDIO_CODECS, e.audio_codec);
    c.container = name_in(CONTAINERS, e.container);
    c.preset = name_in(PRESETS, e.preset);
    c.nvenc_preset = name_in(NVENC_PRESETS, e.nvenc_preset);
    c.qsv_preset = name_in(QSV_PRESETS, e.qsv_preset);
    c.amf_quality = name_in(AMF_QUALITIES, e.amf_quality);
    // Numbers go out as they are; apply_config limits them when the file is next read.
    c.crf = e.crf;
    c.faststart = e.faststart;
    c.apply_tonemapping = e.apply_tonemapping;
    c.two_pass_enabled = e.two_pass_enabled;
    c.two_pass_size_mb = e.two_pass_size_mb;
    c.anim_fps = e.anim_fps;
    c.anim_loop = e.anim_loop;
    c.gif_colors = e.gif_colors;
    c.gif_dither = name_in(GIF_DITHERS, e.gif_dither);
    c.gif_palette = name_in(GIF_PALETTES, e.gif_palette);
    c.webp_quality = e.webp_quality;
    c.webp_effort = e.webp_effort;
    c.webp_lossless = e.webp_lossless;
    c.show_filmstrip = p.show_filmstrip;
    c.show_hover_preview = p.show_hover_preview;
    c.timeline_bar_h = p.timeline_bar_h;
    // Saved even when equal to the built-in list, so once a file exists, later changes to the
    // defaults do not show through it.
    c.audio_presets = p.audio_presets;
    c.frame_variants = p.frame_variants;
    // With no font the optional stays empty and is written as null. A font that failed to load in
    // apply_config therefore disappears from the file at the next save, unless another is chosen
    // first.
    if (p.text_font) c.text_font = p.text_font->key();
    return c;
}

}  // namespace app
