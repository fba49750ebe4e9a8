/*
 * Draws the prepared cells as a two-column table in small type, with the family on the left and
 * its state on the right. A state too long for its column is clipped, and the full list of
 * encoders is in its tooltip.
 */
#include <imgui.h>

#include "app/ui/colours_draw.hpp"
#include "app/windows/gpu_grid.hpp"
#include "toolkit/frame.hpp"

namespace app::windows::gpu_grid {

void draw(const std::vector<Cell>& cells, toolkit::Frame& frame) {
    ImGui::PushFont(frame.font(toolkit::TextStyle::Small));
    ImGui::PushStyleVar(ImGuiStyleVar_CellPadding, ImVec2(5.0f, 1.0f));
    // EndTable is owed only when BeginTable returns true, while the font and padding were pushed
    // before it and are popped in both cases.
    if (ImGui::BeginTable("gpu_grid", 2, ImGuiTableFlags_SizingFixedFit)) {
        ImGui::TableSetupColumn("family", ImGuiTableColumnFlags_WidthFixed);
        ImGui::TableSetupColumn("state", ImGuiTableColumnFlags_WidthStretch);
        for (const Cell& c : cells) {
            ImGui::TableNextRow();
            ImGui::TableNextColumn();
            ImGui::PushStyleColor(ImGuiCol_Text, ui::u32(ui::detail_grey));
            // The title is a string_view, which need not end in a null, so its end is passed as
            // well.
            ImGui::TextUnformatted(c.title.data(), c.title.data() + c.title.size());
            ImGui::PopStyleColor();
            ImGui::TableNextColumn();
            // One line, cut at the column's edge.
            const ImVec2 pos = ImGui::GetCursorScreenPos();
            const float width = ImGui::GetContentRegionAvail().x;
            const float height = ImGui::GetTextLineHeight();
            // The last argument intersects this rectangle with the current clip, so the text
            // cannot spill out of a scrolled or narrower parent.
            ImGui::PushClipRect(pos, ImVec2(pos.x + width, pos.y + height), true);
            ImGui::PushStyleColor(ImGuiCol_Text, ui::u32(c.colour));
            ImGui::TextUnformatted(c.text.c_str());
            ImGui::PopStyleColor();
            ImGui::PopClipRect();
            if (ImGui::IsItemHovered()) ImGui::SetTooltip("%s", c.hover.c_str());
        }
        ImGui::EndTable();
    }
    ImGui::PopStyleVar();
    ImGui::PopFont();
}

}  // namespace app::windows::gpu_grid
