// The video filter graph of an export (animation rate, crop, tone mapping,
// scale, text overlays, the GIF palette), number formats of filter text, and
// the filter names an export needs.
#pragma once

#include <string>
#include <vector>

#include "engine/ffmpeg/draw.hpp"
#include "engine/ffmpeg/spec.hpp"

namespace ffmpeg {

// Filters joined by ","; for GIF the two-stage palette graph. Empty when the
// export needs no video filter.
std::string build_video_filter_chain(const CommandSpec& spec);

// One "drawbox" or "drawtext" filter per item, in order.
std::vector<std::string> text_filters(const std::vector<TextDraw>& items);

// A pixel position or length: one decimal at most ("12", "12.2", "-3").
std::string fmt_px(float value);
// A frame rate held to 0.1..240, with two decimals at most ("29.97", "30").
std::string fmt_fps(double value);

// The distinct ffmpeg filter names the export uses, in order of first use.
std::vector<std::string> filters_in_use(const CommandSpec& spec);

// Whether the export's video passes through any filter; false for audio only.
bool video_is_filtered(const CommandSpec& spec);

}  // namespace ffmpeg
