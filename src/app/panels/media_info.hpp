// The open file's facts at the top of the left panel: its rows, a loading
// error, and the HDR notice with the tonemapping tick.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "app/state/change.hpp"
#include "app/state/video_editor_app.hpp"

namespace toolkit {
class Frame;
}

namespace app::panels::media_info {

// "29.97", "25", "23.976": three decimals, trailing zeros and point dropped.
std::string frame_rate_text(double fps);
// "{:02}:{:02}:{:02}.{:03}" of a time rounded to whole milliseconds, at least 0.
std::string clock_text(double secs);

struct View {
    std::optional<std::string> load_error;
    std::vector<std::pair<std::string, std::string>> media_rows;  // empty without a file
    bool has_media = false;
    bool is_hdr = false;
    std::optional<std::string> hdr_label, transfer, primaries;
    bool tonemap = false;
};

namespace intent {
struct Tonemap { bool on; };
}  // namespace intent

using Intent = std::variant<intent::Tonemap>;

View view(const VideoEditorApp& app);
Change apply(VideoEditorApp& app, const Intent& intent);
std::vector<Intent> draw(const View& view, toolkit::Frame& frame);

}  // namespace app::panels::media_info
