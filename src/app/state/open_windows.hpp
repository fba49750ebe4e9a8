// Which windows are open, and their status lines.
#pragma once

#include <optional>
#include <string>

namespace app {

struct OpenWindows {
    bool show_frame_sizes = false;
    bool show_presets = false;
    bool show_about = false;
    bool show_paths = false;
    std::optional<std::string> presets_status;
    std::optional<std::string> paths_status;
    std::string notices_filter;
    std::optional<std::string> dialog_status;  // why the toolbar's last dialog could not be shown
};

}  // namespace app
