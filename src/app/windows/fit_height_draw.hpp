// Windows whose height follows their content. Drawing code only.
#pragma once

#include <imgui.h>
#include <imgui_internal.h>

namespace app::windows {

// Before `Begin`: the window keeps the width it has (`first_w` when new) and
// takes its content's height every frame, so rows and sentences that come
// later never end up under its bottom edge.
inline void fit_height_to_content(const char* title, float first_w) {
    const ImGuiWindow* window = ImGui::FindWindowByName(title);
    ImGui::SetNextWindowSize(ImVec2(window ? window->SizeFull.x : first_w, 0.0f), ImGuiCond_Always);
}

}  // namespace app::windows
