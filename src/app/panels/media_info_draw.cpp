/*
 * Draws the media info section from a View and reports a click on the tonemapping tick as an
 * intent, leaving the app state alone. The error block comes first, then either a hint or the grid
 * of facts with the HDR part. An error and the facts of an open file can therefore show together.
 */
#include "app/panels/media_info.hpp"
#include "app/panels/settings_rows_draw.hpp"
#include "app/ui/colours.hpp"
#include "imgui.h"
#include "imgui_internal.h"

namespace app::panels::media_info {

namespace {

using namespace settings_rows;

void media_grid(const View& v) {
    // Both style variables are pushed before BeginTable and popped after the if, so the stack
    // stays balanced when the table is skipped.
    ImGui::PushStyleVar(ImGuiStyleVar_CellPadding, ImVec2(4, 2));
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(8, 4));
    if (ImGui::BeginTable("##media", 2, ImGuiTableFlags_RowBg | ImGuiTableFlags_SizingFixedFit)) {
        ImGui::TableSetupColumn("label", ImGuiTableColumnFlags_WidthFixed);
        ImGui::TableSetupColumn("value", ImGuiTableColumnFlags_WidthStretch);
        for (const auto& [label, value] : v.media_rows) {
            ImGui::TableNextRow();
            ImGui::TableSetColumnIndex(0);
            coloured(ui::detail_grey, label, nullptr, false);
            ImGui::TableSetColumnIndex(1);
            // Truncated to the cell: a long name must not widen the panel.
            const ImVec2 at = ImGui::GetCursorScreenPos();
            const float right = at.x + ImGui::GetContentRegionAvail().x;
            const ImVec2 size = ImGui::CalcTextSize(value.c_str(), nullptr, false);
            // This paints straight into the draw list and does not move the layout, so the Dummy
            // below reserves the line's height. Its width of 0 keeps the full text length out of
            // the measured content width.
            ImGui::RenderTextEllipsis(ImGui::GetWindowDrawList(), at, ImVec2(right, at.y + size.y), right, right,
                                      value.data(), value.data() + value.size(), &size);
            ImGui::Dummy(ImVec2(0, size.y));
        }
        ImGui::EndTable();
    }
    ImGui::PopStyleVar(2);
}

}  // namespace

std::vector<Intent> draw(const View& v, toolkit::Frame& frame) {
    const Fonts f = fonts_of(frame);
    std::vector<Intent> out;
    ImGui::Dummy(ImVec2(0, 4));
    if (f.heading) ImGui::PushFont(f.heading);
    ImGui::TextUnformatted("Media info");
    if (f.heading) ImGui::PopFont();
    ImGui::Separator();
    if (v.load_error) {
        coloured(ui::red, "Error loading file:", nullptr, false);
        if (f.mono) ImGui::PushFont(f.mono);
        // A wrap position of 0 wraps at the right edge of the content region, so a long error runs
        // onto more lines.
        ImGui::PushTextWrapPos(0);
        text(*v.load_error);
        ImGui::PopTextWrapPos();
        if (f.mono) ImGui::PopFont();
        ImGui::Separator();
    }
    if (!v.has_media) {
        // The hint is left out when there is an error to show in its place.
        if (!v.load_error) coloured(ui::position_grey, "Open a video file to get started.");
        return out;
    }
    media_grid(v);
    ImGui::Separator();
    if (v.is_hdr) {
        coloured(ui::source_amber, "HDR content detected", nullptr, false);
        if (v.hdr_label) {
            ImGui::SameLine();
            if (f.small) ImGui::PushFont(f.small);
            text(*v.hdr_label);
            if (f.small) ImGui::PopFont();
        }
        if (v.transfer) coloured(ui::detail_grey, "Transfer: " + *v.transfer, f.small);
        if (v.primaries) coloured(ui::detail_grey, "Primaries: " + *v.primaries, f.small);
        ImGui::Dummy(ImVec2(0, 4));
        // Checkbox needs a bool it can write to, and the view is const. The new value leaves as an
        // intent, so the caption below still follows the old one in the frame of the click.
        bool tonemap = v.tonemap;
        if (ImGui::Checkbox("Tonemap HDR to SDR", &tonemap)) out.emplace_back(intent::Tonemap{tonemap});
        tip("Converts PQ (HDR10) and HLG content to standard dynamic range\nusing the Hable tonemapper (zscale + "
            "tonemap).\nRequired for correct colours on SDR displays.", 0);
        if (v.tonemap) coloured(ui::caption_grey, "Hable tonemapper via zscale+tonemap", f.small);
    } else {
        coloured(ui::detail_grey, "SDR content", f.small);
    }
    ImGui::Separator();
    return out;
}

}  // namespace app::panels::media_info
