/*
 * Turns the open file's facts into the texts of the media info section and applies its tonemapping
 * tick. view copies what it needs out of the app state, so drawing works from a snapshot, and
 * apply is the one function here that writes to the state. Without media the view carries at most
 * the load error.
 */
#include "app/panels/media_info.hpp"

#include <cmath>
#include <cstdint>

#include <fmt/format.h>

#include "app/ui/text.hpp"
#include "base/text.hpp"

namespace app::panels::media_info {

std::string frame_rate_text(double fps) {
    std::string s = fmt::format("{:.3f}", std::isfinite(fps) ? fps : 0.0);
    while (!s.empty() && s.back() == '0') s.pop_back();
    // The loop above stops at the point, so 30.000 becomes "30." and then "30", while 23.976 stays
    // whole.
    if (!s.empty() && s.back() == '.') s.pop_back();
    // A tiny negative rate such as -0.0001 prints as -0.000 and is stripped to -0.
    if (s == "-0") s = "0";
    return s;
}

std::string clock_text(double secs) {
    // Rounding comes before the split, so 59.9996 s carries over to 00:01:00.000. fmax turns NaN
    // into 0.
    const std::uint64_t ms = numeric::saturate<std::uint64_t>(std::round(std::fmax(secs, 0.0) * 1000.0));
    return fmt::format("{:02}:{:02}:{:02}.{:03}", ms / 3600000, ms / 60000 % 60, ms / 1000 % 60, ms % 1000);
}

View view(const VideoEditorApp& app) {
    View v;
    v.load_error = app.session.load_error;
    if (!app.session.media) return v;
    const MediaInfo& m = *app.session.media;
    v.has_media = true;
    v.media_rows = {{"File", ui::one_line(m.file_name)},
                    {"Duration", clock_text(m.duration)},
                    {"Resolution", fmt::format("{} × {}", m.width, m.height)},
                    {"Video codec", m.video_codec},
                    {"Audio codec", m.audio_codec.value_or("No audio")},
                    {"Frame rate", frame_rate_text(m.fps) + " fps"},
                    {"Bitrate", m.bitrate_kbps ? fmt::format("{} kbps", m.bitrate_kbps) : "Unknown"}};
    v.is_hdr = m.is_hdr;
    v.hdr_label = m.hdr_label;
    v.transfer = m.color_transfer;
    v.primaries = m.color_primaries;
    v.tonemap = app.encode.apply_tonemapping;
    return v;
}

Change apply(VideoEditorApp& app, const Intent& intent) {
    const auto& tonemap = std::get<intent::Tonemap>(intent);
    if (app.encode.apply_tonemapping == tonemap.on) return changed::nothing;
    app.encode.apply_tonemapping = tonemap.on;
    return changed::saved_outputs;
}

}  // namespace app::panels::media_info
