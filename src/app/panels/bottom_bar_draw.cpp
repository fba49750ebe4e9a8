// The bottom panel: the About link at the right end.
#include <algorithm>

#include "app/panels/sections.hpp"
#include "imgui.h"

namespace app::panels {

void bottom_bar(VideoEditorApp& app, toolkit::Frame&) {
    const char* label = "About";
    const ImVec2 size = ImGui::CalcTextSize(label);
    const float right = ImGui::GetWindowContentRegionMax().x;
    const float row_h = std::max(ImGui::GetContentRegionAvail().y, size.y);
    ImGui::SetCursorPos(ImVec2(right - size.x, ImGui::GetCursorPosY() + (row_h - size.y) / 2));
    const ImVec2 at = ImGui::GetCursorScreenPos();
    const bool clicked = ImGui::InvisibleButton("##about", size);
    const bool hovered = ImGui::IsItemHovered();
    ImDrawList* draw = ImGui::GetWindowDrawList();
    const ImU32 colour = ImGui::GetColorU32(hovered ? ImVec4(0.55f, 0.75f, 1.0f, 1) : ImVec4(0.4f, 0.62f, 0.95f, 1));
    draw->AddText(at, colour, label);
    if (hovered) {
        draw->AddLine(ImVec2(at.x, at.y + size.y), ImVec2(at.x + size.x, at.y + size.y), colour);
        ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
        ImGui::SetTooltip("%s", "This version of Tolvanek, and the open-source parts built into it with their licences");
    }
    if (clicked) app.windows.show_about = true;
}

}  // namespace app::panels
