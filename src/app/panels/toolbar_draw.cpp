// The toolbar row: view, draw, then the intents applied after the row.
#include <array>

#include "app/ops/edit.hpp"
#include "app/panels/sections.hpp"
#include "app/panels/toolbar.hpp"
#include "app/ui/colours_draw.hpp"
#include "imgui.h"
#include "platform/dialog.hpp"
#include "toolkit/text_field.hpp"

namespace app::panels {

namespace {

using namespace toolbar;

// Built on the first call and kept until the program exits, so the returned reference stays valid.
const std::array<platform::FileFilter, 2>& video_filters() {
    static const std::array<platform::FileFilter, 2> filters{
        platform::FileFilter{"Video files",
                             {"*.mp4", "*.mkv", "*.mov", "*.avi", "*.webm", "*.m4v", "*.ts", "*.mts", "*.m2ts"}},
        platform::FileFilter{"All files", {"*"}}};
    return filters;
}

// The false keeps text after "##" in the measure, to match TextUnformatted, which draws it as
// well.
float line_width(const std::string& text) { return ImGui::CalcTextSize(text.c_str(), nullptr, false).x; }

// Passed through "%s", so a percent sign in the text is printed and not read as a format.
void hover_tip(const std::string& text) {
    if (ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled)) ImGui::SetTooltip("%s", text.c_str());
}

// Takes the view by value because the text fields edit its strings in place. The edited text
// leaves inside an intent, and the app keeps its old one until that is applied.
std::vector<Intent> draw(View v) {
    std::vector<Intent> out;
    const ImGuiStyle& style = ImGui::GetStyle();
    // ImGui adds its spacing after the item, so that is taken off the wanted gap of 4.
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
    // The badge is built and measured before the name field, whose width has to leave room for the
    // button and badge drawn after it.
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
    // Only the part from "###" on forms the id, so the button stays the same item when the count
    // in its label changes.
    if (ImGui::Button((v.frame_sizes_label + "###frame_sizes").c_str())) out.emplace_back(intent::ShowFrameSizes{});
    hover_tip(v.frame_sizes_tip);
    if (v.problem) {
        ImGui::SameLine();
        // Aligns the badge to the right edge, but only when that moves it forwards; in a narrow
        // window it follows the button instead of covering it.
        const float x = ImGui::GetWindowContentRegionMax().x - *badge_w;
        if (x > ImGui::GetCursorPosX()) ImGui::SetCursorPosX(x);
        ImGui::AlignTextToFramePadding();
        ImGui::PushStyleColor(ImGuiCol_Text, ui::u32(badge_colour(v.problem->level)));
        ImGui::TextUnformatted(badge.c_str());
        ImGui::PopStyleColor();
        hover_tip(v.problem->details);
    }
    if (v.dialog_failure) {
        ImGui::PushStyleColor(ImGuiCol_Text, ui::u32(ui::amber));
        ImGui::TextUnformatted(v.dialog_failure->c_str());
        ImGui::PopStyleColor();
    }
    ImGui::Dummy(ImVec2(0, 4 - style.ItemSpacing.y));
    return out;
}

}  // namespace

void toolbar::show(VideoEditorApp& app, toolkit::Frame&) {
    // draw() has finished the row before a dialog opens, so none blocks halfway through the
    // widgets.
    std::vector<Intent> intents = draw(view(app));
    // The dialogs wait for the user: their answers take the place of the clicks.
    for (Intent& i : intents) {
        if (std::holds_alternative<intent::ChooseFile>(i)) {
            // The flag tells answer() whether a chosen path is a file to open or a folder for the
            // output.
            if (auto next = answer(platform::choose_file(video_filters()), false)) i = *next;
        } else if (std::holds_alternative<intent::ChooseFolder>(i)) {
            if (auto next = answer(platform::choose_folder(), true)) i = *next;
        }
    }
    ops::apply_intents(app, intents, toolbar::apply);
}

}  // namespace app::panels
