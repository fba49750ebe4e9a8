#include "app/panels/preview_menu.hpp"

#include "app/ops/edit.hpp"
#include "engine/fonts/fonts.hpp"
#include "imgui.h"

namespace app::panels::preview_menu {

namespace {

std::vector<Intent> draw(const View& v) {
    std::vector<Intent> intents;
    if (!v.open) {
        ImGui::CloseCurrentPopup();
        return intents;
    }
    if (v.text) {
        if (ImGui::MenuItem("\u270F Edit text")) intents.push_back(EditText{*v.text});
        if (ImGui::MenuItem("\U0001F5D1 Delete text")) intents.push_back(DeleteText{*v.text});
        ImGui::Separator();
    }
    if (ImGui::MenuItem("\U0001F5DB Add text here", nullptr, false, v.can_add)) intents.push_back(AddText{});
    // The hover text of a disabled item is drawn at full strength.
    if (v.add_refusal && ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled))
        ImGui::SetTooltip("%s", v.add_refusal->c_str());
    return intents;
}

}  // namespace

void show(VideoEditorApp& app, toolkit::Frame&) {
    // The system's default font is looked for only when no font was chosen.
    const Typeface* fallback = app.prefs.text_font ? nullptr : fonts::default_font();
    ops::apply_intents(app, draw(view(app, fallback)),
                       [fallback](VideoEditorApp& a, const Intent& i) { return apply(a, i, fallback); });
}

}  // namespace app::panels::preview_menu
