// Rows that end at the right edge. Drawing code only.
#pragma once

#include <cmath>

#include <imgui.h>

namespace app::ui {

// Continues the line at window position `x`, or where the line stands when
// that is further right. `SameLine(x)` would add the current indent to `x`.
inline void same_line_at(float x) {
    ImGui::SameLine();
    ImGui::SetCursorPosX(std::fmax(x, ImGui::GetCursorPosX()));
}

}  // namespace app::ui
