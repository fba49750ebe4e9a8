/*
 * Predicts the size of an output from the clip's length, the source's bitrate and the encode
 * settings. view() stops early when no file is open; otherwise inputs() gathers the values from
 * the app state and text() turns them into one line. text() chooses by container first, then by
 * two-pass, then by codec, so an animation or audio-only container overrides the other settings.
 */
#include "app/panels/size_estimate.hpp"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "app/ops/regenerate.hpp"
#include "app/panels/media_info.hpp"
#include "app/state/choices.hpp"
#include "base/text.hpp"
#include "engine/ffmpeg/containers.hpp"
#include "engine/ffmpeg/encoders.hpp"
#include "engine/ffmpeg/filter_text.hpp"

namespace app::panels::size_estimate {

std::string text(const Inputs& in) {
    const double d = in.out_secs - in.in_secs;
    const ffmpeg::Container* container = ffmpeg::container_named(in.container);
    if (container && container->animation()) {
        // A clip of 10.4 s at 15 fps gives 156 frames; a negative length gives 0.
        const double frames = std::fmax(std::round(d * in.anim_fps), 0.0);
        return fmt::format("{} frames at {} fps — size depends on how much moves, not on a bitrate",
                           numeric::saturate<std::uint64_t>(frames), ffmpeg::animation_rate_text(in.anim_fps));
    }
    std::string s;
    if (container && container->kind == ffmpeg::ContainerKind::AudioOnly) {
        // Assumes 192 kbit/s: 60 s gives 192 * 60 / 8 / 1024, shown as ~1.4 MB.
        s = fmt::format("~{:.1f} MB", 192.0 * d / 8 / 1024);
    } else if (in.two_pass) {
        s = fmt::format("{:.0f} MB (2-pass target)", in.two_pass_size_mb);
    } else {
        // At least one audio stream is counted, even when the list is empty.
        const double a = static_cast<double>(std::max<std::size_t>(in.audio_streams, 1)) *
                         (in.audio_codec == "copy" ? 256.0 : 192.0);
        // What remains of the source's bitrate after the audio, held at 0 when that is unknown or
        // smaller.
        const double v = std::fmax(static_cast<double>(in.bitrate_kbps) - a, 0.0);
        if (in.video_codec == "copy") {
            s = fmt::format("{:.1f} MB", (a + v) * d / 8 / 1024);
        } else {
            // The share of the source's video bitrate kept at this CRF: 1 up to 14, about 0.45 at
            // 23, and 0.04 from 49 on. With 8000 kbit/s, one 192 kbit/s stream, CRF 23 and k = 1,
            // 60 s comes to ~27.1 MB.
            const double q = std::fmin(1.0, std::fmax(0.04, 4 * std::exp(-0.095 * in.crf)));
            double k = 1.0;
            if (in.video_codec == "libx265") k = 0.55;
            else if (in.video_codec == "libvpx-vp9") k = 0.6;
            else if (GpuApi::of(in.video_codec)) k = in.video_codec.starts_with("hevc") ? 0.7 : 1.25;
            s = fmt::format("~{:.1f} MB", (a + v * q * k) * d / 8 / 1024);
        }
    }
    if (in.jobs < 2) return "Est. size: " + s;
    return fmt::format("Est. size: {} per output ({} files)", s, in.jobs);
}

Inputs inputs(const VideoEditorApp& app) {
    Inputs in;
    in.in_secs = app.session.in_secs;
    in.out_secs = app.session.out_secs;
    in.container = CONTAINERS.name_at(app.encode.container);
    in.video_codec = VIDEO_CODECS.name_at(app.encode.video_codec);
    in.audio_codec = AUDIO_CODECS.name_at(app.encode.audio_codec);
    in.two_pass = two_pass_in_effect(app.encode.two_pass_enabled, in.video_codec, ops::output_mode(app));
    in.two_pass_size_mb = app.encode.two_pass_size_mb;
    in.bitrate_kbps = app.session.media ? app.session.media->bitrate_kbps : 0;
    in.audio_streams = app.audio.audio_streams.size();
    in.crf = app.encode.crf;
    in.jobs = app.outputs.jobs.size();
    in.anim_fps = app.encode.anim_fps;
    return in;
}

View view(const VideoEditorApp& app) {
    View v;
    v.shown = app.session.media.has_value();
    if (!v.shown) return v;
    using media_info::clock_text;
    v.clip_line = fmt::format("Clip: {} – {}", clock_text(app.session.in_secs), clock_text(app.session.out_secs));
    v.duration_line = "Duration: " + clock_text(app.session.out_secs - app.session.in_secs);
    v.estimate_line = text(inputs(app));
    return v;
}

}  // namespace app::panels::size_estimate
