// The FFmpeg check: a background thread that checks the tools, then test
// encodes with the GPU encoders the build lists, and the per-frame step that
// takes its messages.
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/state/video_editor_app.hpp"

namespace app::ops {

// Plain arrays: the detached check thread may still read them while the
// program ends, when a vector would already be destroyed.
inline constexpr std::array<std::string_view, 8> required_encoders{"libx264", "libx265", "libvpx-vp9", "aac",
                                                                   "libopus", "libmp3lame", "gif", "libwebp"};
inline constexpr std::array<std::string_view, 25> required_filters{
    "volume",     "arnndn",     "agate",    "highpass", "equalizer",         "alimiter", "loudnorm",
    "dynaudnorm", "speechnorm", "anull",    "asplit",   "amix",              "sidechaincompress", "aformat",
    "crop",       "scale",      "format",   "zscale",   "tonemap",           "fps",      "split",
    "palettegen", "paletteuse", "drawtext", "drawbox"};
inline constexpr std::array<std::string_view, 6> gpu_encoders{"h264_nvenc", "hevc_nvenc", "h264_qsv",
                                                              "hevc_qsv",   "h264_amf",   "hevc_amf"};

// The GPU encoders worth testing with their quality arguments (quality 23,
// the family's default preset): all of them when the encoder listing is
// unknown, else those it lists.
std::vector<std::pair<std::string, std::vector<std::string>>> gpu_test_list(const ToolCheck& check);

// Replaces the receiver (an older check's later messages then go nowhere)
// and starts the detached check thread with copies of the two tool paths.
void start_tool_check(VideoEditorApp& app);

// One message per frame at most. After taking one, asks for another frame
// while the check runs, so its next message shows without any input.
void take_tool_probe(VideoEditorApp& app);

}  // namespace app::ops
