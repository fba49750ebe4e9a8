// Export commands for ffmpeg: encoder families and their quality arguments.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The hardware encoder family of an encoder name; software encoders and
// stream copy have none.
class GpuApi {
public:
    enum Value : std::uint8_t { Nvenc, Qsv, Amf };

    constexpr GpuApi(Value value) : value_(value) {}
    constexpr Value value() const { return value_; }
    friend constexpr bool operator==(GpuApi, GpuApi) = default;

    // Exactly "h264_nvenc", "hevc_nvenc", "h264_qsv", "hevc_qsv", "h264_amf" or "hevc_amf".
    static std::optional<GpuApi> of(std::string_view encoder);

private:
    Value value_;
};

namespace ffmpeg {

// The presets each encoder family offers, fastest first (AMF's quality levels).
inline constexpr std::array<std::string_view, 9> x26x_presets{
    "ultrafast", "superfast", "veryfast", "faster", "fast", "medium", "slow", "slower", "veryslow"};
inline constexpr std::array<std::string_view, 7> nvenc_presets{"p1", "p2", "p3", "p4", "p5", "p6", "p7"};
inline constexpr std::array<std::string_view, 7> qsv_presets{"veryfast", "faster", "fast", "medium",
                                                             "slow",     "slower", "veryslow"};
inline constexpr std::array<std::string_view, 3> amf_qualities{"speed", "balanced", "quality"};

// The constant-quality pieces of an encoder: one piece such as
// "-rc vbr -cq 23 -b:v 0", then "-preset p4" (or "-quality …" for AMF) when
// a preset is given. Quality is on the 0 to 51 scale.
std::vector<std::string> video_quality_args(std::string_view encoder, std::uint32_t quality, std::string_view preset);

}  // namespace ffmpeg
