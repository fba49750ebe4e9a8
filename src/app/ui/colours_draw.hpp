// The interface's colours as ImGui takes them. Drawing code only.
#pragma once

#include <imgui.h>

#include "app/ui/colours.hpp"

namespace app::ui {

inline ImU32 u32(Rgba c) { return IM_COL32(c.r, c.g, c.b, c.a); }
inline ImVec4 vec4(Rgba c) { return ImVec4(c.r / 255.f, c.g / 255.f, c.b / 255.f, c.a / 255.f); }

}  // namespace app::ui
