// The settings file's record: 30 keys, every one optional (missing or null
// in the file). Keys are declared in the order the writer writes them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"
#include "engine/audio/settings.hpp"
#include "engine/framing/framing.hpp"

namespace app {

struct AppConfig {
    std::optional<std::string> ffmpeg_path;
    std::optional<std::string> ffprobe_path;
    std::optional<std::string> output_dir;
    std::optional<std::vector<std::string>> arnndn_model_paths;
    std::optional<std::string> video_codec;
    std::optional<std::string> audio_codec;
    std::optional<std::string> container;
    std::optional<std::string> preset;
    std::optional<std::string> nvenc_preset;
    std::optional<std::string> qsv_preset;
    std::optional<std::string> amf_quality;
    std::optional<std::uint32_t> crf;
    std::optional<bool> faststart;
    std::optional<bool> apply_tonemapping;
    std::optional<bool> two_pass_enabled;
    std::optional<double> two_pass_size_mb;
    std::optional<double> anim_fps;
    std::optional<bool> anim_loop;
    std::optional<std::uint32_t> gif_colors;
    std::optional<std::string> gif_dither;
    std::optional<std::string> gif_palette;
    std::optional<std::uint32_t> webp_quality;
    std::optional<std::uint32_t> webp_effort;
    std::optional<bool> webp_lossless;
    std::optional<bool> show_filmstrip;
    std::optional<bool> show_hover_preview;
    std::optional<float> timeline_bar_h;
    std::optional<std::vector<AudioPreset>> audio_presets;
    std::optional<std::vector<framing::FrameVariant>> frame_variants;
    std::optional<std::string> text_font;

    bool operator==(const AppConfig&) const = default;
};

inline constexpr std::size_t app_config_keys = 30;

// Reads one JSON object, or an array of exactly the 30 values in key order
// (nulls allowed). Unknown keys are skipped; a key given twice, a value of the
// wrong type, an integer out of range or written with a fraction or an
// exponent, a byte-order mark, trailing text or an empty text fail with the
// reader's message.
Result<AppConfig, std::string> read_app_config(std::string_view text);

// Pretty-printed JSON, two spaces per level, every key present (absent ones
// as null), no line break at the end. Fails only on a non-finite number.
Result<std::string, std::string> write_app_config(const AppConfig& config);

}  // namespace app
