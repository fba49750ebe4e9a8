/*
 * Turns an encoder name, a quality and a preset into ffmpeg arguments. The name is first matched
 * exactly to a hardware family, which then picks both the rate-control options and the preset's
 * option name.
 */
#include "engine/ffmpeg/encoders.hpp"

#include <algorithm>

#include <fmt/format.h>

std::optional<GpuApi> GpuApi::of(std::string_view encoder) {
    if (encoder == "h264_nvenc" || encoder == "hevc_nvenc") return GpuApi::Nvenc;
    if (encoder == "h264_qsv" || encoder == "hevc_qsv") return GpuApi::Qsv;
    if (encoder == "h264_amf" || encoder == "hevc_amf") return GpuApi::Amf;
    return std::nullopt;
}

namespace ffmpeg {

std::vector<std::string> video_quality_args(std::string_view encoder, std::uint32_t quality, std::string_view preset) {
    // Quality 60 becomes 51; quality 0 stays 0 for `-crf` but becomes 1 in `-cq` and
    // `-global_quality`.
    const std::uint32_t q = std::min<std::uint32_t>(quality, 51);
    const std::uint32_t q1 = std::max<std::uint32_t>(q, 1);  // hardware encoders take no 0
    const auto api = GpuApi::of(encoder);
    std::vector<std::string> pieces;
    if (!api) {
        // Every name without a family lands here, "copy" included.
        pieces.push_back(fmt::format("-crf {}", q));
    } else if (*api == GpuApi::Nvenc) {
        pieces.push_back(fmt::format("-rc vbr -cq {} -b:v 0", q1));
    } else if (*api == GpuApi::Qsv) {
        pieces.push_back(fmt::format("-global_quality {}", q1));
    } else if (encoder == "h264_amf") {
        pieces.push_back(fmt::format("-rc cqp -qp_i {0} -qp_p {0} -qp_b {0}", q));
    } else {
        // Only hevc_amf is left here; it gets no `-qp_b`.
        pieces.push_back(fmt::format("-rc cqp -qp_i {0} -qp_p {0}", q));
    }
    // An empty `api` compares unequal to Amf, so software encoders get `-preset`.
    if (!preset.empty()) pieces.push_back(fmt::format("{} {}", api == GpuApi::Amf ? "-quality" : "-preset", preset));
    return pieces;
}

}  // namespace ffmpeg
