#include "app/panels/tool_buttons.hpp"

namespace app::panels::tool_buttons {

View view(const VideoEditorApp& app) {
    return {app.tools.tool_check ? app.tools.tool_check->short_status() : "Checking FFmpeg…"};
}

// Opening a window is neither an output nor a saved setting.
Change apply(VideoEditorApp& app, const Intent& intent) {
    if (std::holds_alternative<intent::ShowPresets>(intent)) app.windows.show_presets = true;
    if (std::holds_alternative<intent::ShowPaths>(intent)) app.windows.show_paths = true;
    return changed::nothing;
}

}  // namespace app::panels::tool_buttons
