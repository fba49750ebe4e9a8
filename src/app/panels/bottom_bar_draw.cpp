// The bottom panel: the About link at the right end.
#include <algorithm>
#include <vector>

#include "app/ops/edit.hpp"
#include "app/panels/bottom_bar.hpp"
#include "app/panels/sections.hpp"
#include "app/ui/colours_draw.hpp"
#include "imgui.h"

namespace app::panels {

namespace {

using namespace bottom_bar;

// The link is an invisible button with the text painted over it, so the hover state is known
// before the colour is chosen.
std::vector<Intent> draw() {
    std::vector<Intent> out;
    const char* label = "About";
    const ImVec2 size = ImGui::CalcTextSize(label);
    const float right = ImGui::GetWindowContentRegionMax().x;
    const float row_h = std::max(ImGui::GetContentRegionAvail().y, size.y);
    // Centres the text in the height left. row_h is at least the text's height, so the offset
    // never goes negative: 30 left and a text of 14 give (30 - 14) / 2 = 8.
    ImGui::SetCursorPos(ImVec2(right - size.x, ImGui::GetCursorPosY() + (row_h - size.y) / 2));
    const ImVec2 at = ImGui::GetCursorScreenPos();
    const bool clicked = ImGui::InvisibleButton("##about", size);
    const bool hovered = ImGui::IsItemHovered();
    ImDrawList* draw = ImGui::GetWindowDrawList();
    const ImU32 colour = ImGui::GetColorU32(ui::u32(hovered ? ui::about_link_hovered : ui::about_link));
    draw->AddText(at, colour, label);
    if (hovered) {
        draw->AddLine(ImVec2(at.x, at.y + size.y), ImVec2(at.x + size.x, at.y + size.y), colour);
        ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
        ImGui::SetTooltip("%s", "This version of Tolvanek, and the open-source parts built into it with their licences");
    }
    if (clicked) out.emplace_back(ShowAbout{});
    return out;
}

}  // namespace

// The intents are gathered before any is applied, so the flag is set after the link has been
// drawn.
void bottom_bar::show(VideoEditorApp& app, toolkit::Frame&) { ops::apply_intents(app, draw(), bottom_bar::apply); }

}  // namespace app::panels
