// The FFmpeg check: a background thread that checks the tools, then test
// encodes with the GPU encoders the build lists, and the per-frame step that
// takes its messages.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "app/state/video_editor_app.hpp"

namespace app::ops {

extern const std::vector<std::string> required_encoders;
extern const std::vector<std::string> required_filters;
extern const std::vector<std::string> gpu_encoders;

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
