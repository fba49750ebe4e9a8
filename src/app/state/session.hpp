// The open file and its trim range.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "engine/media/frame_index.hpp"
#include "engine/media/probe.hpp"

namespace app {

struct Session {
    std::optional<MediaInfo> media;
    // The open file's frame times, scanned in the background where exact
    // pictures or frame steps need them (see `needs_frame_index`); else none.
    std::shared_ptr<media::FrameIndex> frame_index;
    std::optional<std::string> load_error;  // the last failed open, for the left panel
    double in_secs = 0;
    double out_secs = 0;  // once a file is open 0 <= IN <= OUT <= duration
    std::string in_text = "00:00:00.000";
    std::string out_text = "00:00:00.000";
    double last_playhead = 0;  // the previous frame's playhead, for auto-scroll
};

}  // namespace app
