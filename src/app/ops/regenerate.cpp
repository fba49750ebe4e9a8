#include "app/ops/regenerate.hpp"

#include <algorithm>
#include <cmath>

#include "base/text.hpp"
#include "engine/ffmpeg/encoders.hpp"
#include "engine/media/media.hpp"

namespace app {

bool two_pass_in_effect(bool enabled, std::string_view video_codec, const OutputMode& mode) {
    return enabled && video_codec != "copy" && !GpuApi::of(video_codec) && mode.is<OutputMode::Video>();
}

std::uint64_t two_pass_kbps(double size_mb, double in_secs, double out_secs, std::string_view audio_codec) {
    const double audio_kbps = audio_codec == "copy" ? 256 : 192;
    const double kbps = size_mb * 8000 / std::fmax(out_secs - in_secs, 0.001) - audio_kbps;
    // fmax: a NaN size gives the floor, never 0 kbit/s.
    return numeric::saturate<std::uint64_t>(std::fmax(kbps, 1.0));
}

std::optional<std::string> hardware_pix_fmt(std::string_view video_codec, const std::optional<std::string>& source_pix_fmt,
                                            bool tonemap, const ToolCheck* tools) {
    if (!GpuApi::of(video_codec)) return std::nullopt;
    if (source_pix_fmt && media::is_deep_pix_fmt(*source_pix_fmt) && !tonemap && tools) {
        const HwStatus status = tools->hardware_status(video_codec);
        if (const auto* works = std::get_if<HwStatus::Works>(&status.value); works && works->ten_bit) return "p010le";
    }
    return "nv12";
}

bool keeps_source_frame(const framing::OutputFrame& frame, std::uint32_t src_w, std::uint32_t src_h) {
    auto whole = [](std::uint32_t crop, std::uint32_t src) { return crop == src || (src >= 2 && crop == (src & ~1u)); };
    return whole(frame.crop_w, src_w) && whole(frame.crop_h, src_h) && frame.crop_x == 0 && frame.crop_y == 0 &&
           frame.out_w == frame.crop_w && frame.out_h == frame.crop_h;
}

bool uses_vsync_option(const ToolCheck* tools) {
    if (!tools) return false;
    const auto* known = tools->ffmpeg.known();
    if (!known) return false;
    return known->major < 5 || (known->major == 5 && known->minor < 1);
}

}  // namespace app
