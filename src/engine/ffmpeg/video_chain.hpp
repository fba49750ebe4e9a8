// The video filter graph of an export (animation rate, crop, tone mapping,
// scale, text overlays, the GIF palette).
#pragma once

#include <span>
#include <string>
#include <vector>

#include "engine/ffmpeg/draw.hpp"
#include "engine/ffmpeg/spec.hpp"

namespace ffmpeg {

// Filters joined by ","; for GIF the two-stage palette graph. Empty when the
// export needs no video filter.
std::string build_video_filter_chain(const CommandSpec& spec);
// The same with the filters of the command's texts already made (`text_filters`).
std::string build_video_filter_chain(const CommandSpec& spec, std::span<const std::string> text_filters);

// One "drawbox" or "drawtext" filter per item, in order.
std::vector<std::string> text_filters(const std::vector<TextDraw>& items);
std::string text_filter(const TextDraw& item);

// Whether the export's video passes through any filter; false for audio only.
bool video_is_filtered(const CommandSpec& spec);

}  // namespace ffmpeg
