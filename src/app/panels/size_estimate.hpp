// The clip and its expected size under the encode settings: "Clip: IN – OUT",
// its duration, and the estimate per output.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "app/state/video_editor_app.hpp"

namespace toolkit {
class Frame;
}

namespace app::panels::size_estimate {

struct Inputs {
    double in_secs = 0;
    double out_secs = 0;
    std::string_view container;
    bool two_pass = false;  // in effect
    double two_pass_size_mb = 0;
    std::uint64_t bitrate_kbps = 0;
    std::size_t audio_streams = 0;
    std::string_view audio_codec;
    std::string_view video_codec;
    std::uint32_t crf = 0;
    std::size_t jobs = 0;
    double anim_fps = 15;
};
std::string text(const Inputs& in);
Inputs inputs(const VideoEditorApp& app);

struct View {
    bool shown = false;  // with a file open
    std::string clip_line, duration_line, estimate_line;
};

View view(const VideoEditorApp& app);
void draw(const View& view, toolkit::Frame& frame);

}  // namespace app::panels::size_estimate
