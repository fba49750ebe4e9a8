/*
 * Draws a three-quarter circle whose starting angle follows ImGui's clock, so no state is kept
 * between calls.
 */
#include "toolkit/spinner.hpp"

#include <cmath>

#include "imgui.h"
#include "imgui_internal.h"

namespace toolkit {

void spinner(const char* id, float size) {
    ImGuiWindow* window = ImGui::GetCurrentWindow();
    if (window->SkipItems) return;
    const ImVec2 pos = ImGui::GetCursorScreenPos();
    const ImRect box(pos, ImVec2(pos.x + size, pos.y + size));
    ImGui::ItemSize(box);
    // The space is already taken by now, so the layout stays the same when the item is clipped and
    // not drawn.
    if (!ImGui::ItemAdd(box, window->GetID(id))) return;

    constexpr int segments = 24;
    constexpr float pi = 3.14159265f;
    const float t = static_cast<float>(ImGui::GetTime());
    // Six radians a second, a little under one turn.
    const float start = std::fmod(t * 6.0f, 2 * pi);
    // Leaves room for half of the 2 point stroke.
    const float radius = size * 0.5f - 1.5f;
    const ImVec2 centre(pos.x + size * 0.5f, pos.y + size * 0.5f);
    ImDrawList* draw = window->DrawList;
    draw->PathClear();
    for (int i = 0; i <= segments; ++i) {
        const float a = start + static_cast<float>(i) / segments * pi * 1.5f;
        draw->PathLineTo(ImVec2(centre.x + std::cos(a) * radius, centre.y + std::sin(a) * radius));
    }
    draw->PathStroke(ImGui::GetColorU32(ImGuiCol_Text), 0, 2.0f);
}

}  // namespace toolkit
