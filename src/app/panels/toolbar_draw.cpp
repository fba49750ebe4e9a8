// The toolbar row: view, draw, then the intents applied after the row.
#include <array>

#include "app/ops/regenerate.hpp"
#include "app/panels/sections.hpp"
#include "app/panels/toolbar.hpp"
#include "imgui.h"
#include "platform/dialog.hpp"
#include "toolkit/text_field.hpp"

namespace app::panels {

namespace {

using namespace toolbar_panel;

const std::array<platform::FileFilter, 2>& video_filters() {
    static const std::array<platform::FileFilter, 2> filters{
        platform::FileFilter{"Video files",
                             {"*.mp4", "*.mkv", "*.mov", "*.avi", "*.webm", "*.m4v", "*.ts", "*.mts", "*.m2ts"}},
        platform::FileFilter{"All files", {"*"}}};
    return filters;
}

float line_width(const std::string& text) { return ImGui::CalcTextSize(text.c_str(), nullptr, false).x; }

void hover_tip(const std::string& text) {
    if (ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled)) ImGui::SetTooltip("%s", text.c_str());
}

std::vector<Intent> draw(View v) {
    std::vector<Intent> out;
    const ImGuiStyle& style = ImGui::GetStyle();
    ImGui::Dummy(ImVec2(0, 4 - style.ItemSpacing.y));
    if (ImGui::Button("\xF0\x9F\x97\x81 Open file…")) out.emplace_back(intent::ChooseFile{});
    hover_tip("Choose a video to trim. You can also drop one onto the window.");
    ImGui::SameLine();
    ImGui::TextDisabled("|");
    ImGui::SameLine();
    ImGui::AlignTextToFramePadding();
    ImGui::TextUnformatted("Output folder:");
    ImGui::SameLine();
    ImGui::SetNextItemWidth(300);
    if (toolkit::text_field("##output_folder", v.output_dir, {.hint = "Output folder"}))
        out.emplace_back(intent::SetOutputDir{v.output_dir});
    ImGui::SameLine();
    if (ImGui::SmallButton("\xF0\x9F\x97\x81##folder")) out.emplace_back(intent::ChooseFolder{});
    hover_tip("Choose the output folder");
    ImGui::SameLine();
    ImGui::TextDisabled("|");
    ImGui::SameLine();
    ImGui::TextUnformatted("Filename:");
    ImGui::SameLine();
    std::optional<float> badge_w;
    std::string badge;
    if (v.problem) {
        badge = "⚠ " + v.problem->headline;
        badge_w = line_width(badge);
    }
    ImGui::SetNextItemWidth(name_field_width(ImGui::GetContentRegionAvail().x, style.ItemSpacing.x,
                                             style.FramePadding.x, line_width(v.frame_sizes_label), badge_w));
    if (toolkit::text_field("##output_name", v.output_name, {.hint = "output_clip.mp4"}))
        out.emplace_back(intent::SetOutputName{v.output_name});
    ImGui::SameLine();
    if (ImGui::Button((v.frame_sizes_label + "###frame_sizes").c_str())) out.emplace_back(intent::ShowFrameSizes{});
    hover_tip(v.frame_sizes_tip);
    if (v.problem) {
        ImGui::SameLine();
        const float x = ImGui::GetWindowContentRegionMax().x - *badge_w;
        if (x > ImGui::GetCursorPosX()) ImGui::SetCursorPosX(x);
        const Rgb c = badge_colour(v.problem->level);
        ImGui::AlignTextToFramePadding();
        ImGui::PushStyleColor(ImGuiCol_Text, IM_COL32(c.r, c.g, c.b, 255));
        ImGui::TextUnformatted(badge.c_str());
        ImGui::PopStyleColor();
        hover_tip(v.problem->details);
    }
    if (v.dialog_failure) {
        ImGui::PushStyleColor(ImGuiCol_Text, IM_COL32(235, 185, 70, 255));
        ImGui::TextUnformatted(v.dialog_failure->c_str());
        ImGui::PopStyleColor();
    }
    ImGui::Dummy(ImVec2(0, 4 - style.ItemSpacing.y));
    return out;
}

// The dialogs wait for the user: their answers become intents of their own.
std::optional<Intent> answer(const platform::DialogAnswer& a, bool folder) {
    if (a.failure) return intent::DialogFailed{*a.failure};
    if (!a.chosen) return std::nullopt;
    if (folder) return intent::SetOutputDir{platform::path_text(*a.chosen)};
    return intent::OpenFile{*a.chosen};
}

}  // namespace

void toolbar(VideoEditorApp& app, toolkit::Frame&) {
    Effect total;
    for (Intent& i : draw(view(app))) {
        if (std::holds_alternative<intent::ChooseFile>(i)) {
            if (auto next = answer(platform::choose_file(video_filters()), false)) i = *next;
        } else if (std::holds_alternative<intent::ChooseFolder>(i)) {
            if (auto next = answer(platform::choose_folder(), true)) i = *next;
        }
        const Effect e = toolbar_panel::apply(app, i);
        total.regenerate |= e.regenerate;
        total.dirty |= e.dirty;
    }
    if (total.dirty) app.config_dirty = true;
    if (total.regenerate) ops::regenerate_command(app);
}

}  // namespace app::panels
