// The fixed name lists the encode settings choose from. The state stores an
// index into each list; the settings file stores the name.
#pragma once

#include <array>
#include <cstddef>
#include <span>
#include <string_view>

#include "engine/ffmpeg/encoders.hpp"

namespace app {

struct NameList {
    std::span<const std::string_view> names;
    std::size_t default_index;

    // The position of an exact, case-sensitive match; the default otherwise.
    std::size_t index_of(std::string_view name) const;
    // The name at an index; the default's name when the index is outside.
    std::string_view name_at(std::size_t index) const;
    std::size_t size() const { return names.size(); }
};

inline constexpr std::array<std::string_view, 10> video_codec_names{
    "libx264", "libx265", "libvpx-vp9", "h264_nvenc", "hevc_nvenc",
    "h264_qsv", "hevc_qsv", "h264_amf", "hevc_amf", "copy"};
inline constexpr std::array<std::string_view, 3> audio_codec_names{"aac", "libopus", "copy"};
inline constexpr std::array<std::string_view, 7> container_names{"mp4", "mkv", "mov", "webm", "mp3", "gif", "webp"};
// The encoders' own preset lists.
inline constexpr const auto& preset_names = ffmpeg::x26x_presets;
inline constexpr const auto& nvenc_preset_names = ffmpeg::nvenc_presets;
inline constexpr const auto& qsv_preset_names = ffmpeg::qsv_presets;
inline constexpr const auto& amf_quality_names = ffmpeg::amf_qualities;
inline constexpr std::array<std::string_view, 4> gif_dither_names{"sierra2_4a", "floyd_steinberg", "bayer", "none"};
inline constexpr std::array<std::string_view, 3> gif_palette_names{"full", "diff", "single"};

inline constexpr NameList VIDEO_CODECS{video_codec_names, 0};
inline constexpr NameList AUDIO_CODECS{audio_codec_names, 1};
inline constexpr NameList CONTAINERS{container_names, 0};
inline constexpr NameList PRESETS{preset_names, 4};
inline constexpr NameList NVENC_PRESETS{nvenc_preset_names, 3};
inline constexpr NameList QSV_PRESETS{qsv_preset_names, 3};
inline constexpr NameList AMF_QUALITIES{amf_quality_names, 1};
inline constexpr NameList GIF_DITHERS{gif_dither_names, 0};
inline constexpr NameList GIF_PALETTES{gif_palette_names, 0};

}  // namespace app
