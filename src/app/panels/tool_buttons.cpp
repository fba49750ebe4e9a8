/*
 * Turns the tool check into a status text and colour for drawing, and the two button intents into
 * flags that open windows.
 */
#include "app/panels/tool_buttons.hpp"

namespace app::panels::tool_buttons {

View view(const VideoEditorApp& app) {
    const auto& check = app.tools.tool_check;
    // Without a check there is no level to read, so the placeholder must return before the
    // dereference below.
    if (!check) return {"checking…", ui::caption_grey};
    switch (check->level()) {
    case media::CheckLevel::Usable: return {check->short_status(), ui::detail_grey};
    case media::CheckLevel::UsableWithLimits: return {check->short_status(), ui::amber};
    default: return {check->short_status(), ui::red};
    }
}

// Opening a window is neither an output nor a saved setting.
Change apply(VideoEditorApp& app, const Intent& intent) {
    if (std::holds_alternative<intent::ShowPresets>(intent)) app.windows.show_presets = true;
    if (std::holds_alternative<intent::ShowPaths>(intent)) app.windows.show_paths = true;
    return changed::nothing;
}

}  // namespace app::panels::tool_buttons
