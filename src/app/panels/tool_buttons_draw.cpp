/*
 * Draws the two buttons and the tool status beside the second one, and returns the clicks as
 * intents, so drawing itself changes no app state.
 */
#include <algorithm>

#include "app/panels/settings_rows_draw.hpp"
#include "app/panels/tool_buttons.hpp"
#include "app/ui/colours_draw.hpp"
#include "imgui.h"
#include "imgui_internal.h"

namespace app::panels::tool_buttons {

std::vector<Intent> draw(const View& v, ImFont* small) {
    std::vector<Intent> out;
    ImGui::Separator();
    if (ImGui::Button("Audio track defaults…")) out.emplace_back(intent::ShowPresets{});
    settings_rows::tip("Rules deciding what settings each audio stream starts with, matched on the stream title", 0);
    ImGui::Separator();
    if (ImGui::Button("FFmpeg paths…")) out.emplace_back(intent::ShowPaths{});
    settings_rows::tip("Where ffmpeg and ffprobe are found, what this build and this machine can do, and the denoise "
                       "models",
                       0);
    // The status beside it, cut to the panel's width so a long one never
    // widens the panel.
    ImGui::SameLine();
    if (small) ImGui::PushFont(small);
    const ImVec2 at = ImGui::GetCursorScreenPos();
    const float right = at.x + ImGui::GetContentRegionAvail().x;
    // Measured after the font push, because the centring, the ellipsis and the tooltip test all
    // need the size in the font that is drawn.
    const ImVec2 size = ImGui::CalcTextSize(v.tool_status.c_str(), nullptr, false);
    const float line_h = ImGui::GetFrameHeight();
    const ImVec2 text_at(at.x, at.y + (line_h - size.y) / 2);
    ImGui::PushStyleColor(ImGuiCol_Text, ui::u32(v.status_colour));
    ImGui::RenderTextEllipsis(ImGui::GetWindowDrawList(), text_at, ImVec2(right, text_at.y + size.y), right, right,
                              v.tool_status.data(), v.tool_status.data() + v.tool_status.size(), &size);
    ImGui::PopStyleColor();
    // Text sent straight to the draw list makes no item, so this dummy takes up its space and
    // gives the hover test below something to ask about. The floor of 0 covers a cursor already
    // past the right edge.
    ImGui::Dummy(ImVec2(std::max(right - at.x, 0.0f), line_h));
    if (ImGui::IsItemHovered() && size.x > right - at.x) ImGui::SetTooltip("%s", v.tool_status.c_str());
    if (small) ImGui::PopFont();
    ImGui::Dummy(ImVec2(0, 8));
    return out;
}

}  // namespace app::panels::tool_buttons
