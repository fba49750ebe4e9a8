// The encode and output choices. All but `output_name` are saved in the
// settings file under keys of the same names.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace app {

struct EncodeChoices {
    std::string output_dir;
    std::string output_name;  // automatic unless edited
    std::size_t container = 0;    // CONTAINERS
    std::size_t video_codec = 0;  // VIDEO_CODECS
    std::size_t audio_codec = 1;  // AUDIO_CODECS
    std::uint32_t crf = 18;
    std::size_t preset = 4;        // PRESETS
    std::size_t nvenc_preset = 3;  // NVENC_PRESETS
    std::size_t qsv_preset = 3;    // QSV_PRESETS
    std::size_t amf_quality = 1;   // AMF_QUALITIES
    bool faststart = true;
    bool apply_tonemapping = false;
    bool two_pass_enabled = false;
    double two_pass_size_mb = 500;
    double anim_fps = 15;
    bool anim_loop = true;
    std::uint32_t gif_colors = 256;
    std::size_t gif_dither = 0;   // GIF_DITHERS
    std::size_t gif_palette = 0;  // GIF_PALETTES
    std::uint32_t webp_quality = 75;
    std::uint32_t webp_effort = 4;
    bool webp_lossless = false;
};

}  // namespace app
