/*
 * Draws the command section and ties it to the app. command_editor_section builds a fresh view,
 * lets draw edit its command strings in place and collect intents, and applies these once drawing
 * is over. A typed change therefore reaches the job only through its Edit intent. When the editors
 * are drawn, a Measured intent with the heights they took follows the edits.
 */
#include <algorithm>

#include "imgui.h"

#include "app/ops/edit.hpp"
#include "app/panels/command_editor.hpp"
#include "app/panels/sections.hpp"
#include "app/ui/align_draw.hpp"
#include "app/ui/colours_draw.hpp"
#include "toolkit/text_styles.hpp"

namespace app::panels {

namespace command_editor {

namespace {

void coloured(ui::Rgba colour, const char* text) {
    ImGui::PushStyleColor(ImGuiCol_Text, ui::u32(colour));
    ImGui::TextUnformatted(text);
    ImGui::PopStyleColor();
}

void heading(const DrawContext& context) {
    if (context.heading) ImGui::PushFont(context.heading);
    ImGui::TextUnformatted("FFmpeg command");
    if (context.heading) ImGui::PopFont();
}

// ImGui calls this when the text outgrows or changes its buffer. Resizing the string may move its
// storage, so Buf has to be pointed at the new data; UserData must be the same string that was
// given as the buffer.
int grow_string(ImGuiInputTextCallbackData* data) {
    if (data->EventFlag == ImGuiInputTextFlags_CallbackResize) {
        auto* text = static_cast<std::string*>(data->UserData);
        text->resize(static_cast<std::size_t>(data->BufTextLen));
        data->Buf = text->data();
    }
    return 0;
}

}  // namespace

std::vector<Intent> draw(View& view, const DrawContext& context) {
    std::vector<Intent> intents;
    ImGui::PushID("command_editor");
    ImGui::Dummy(ImVec2(ImGui::GetContentRegionAvail().x, 0));
    if (view.empty) {
        heading(context);
        coloured(ui::hint_grey, "Open a video file to generate a command.");
        ImGui::PopID();
        return intents;
    }
    heading(context);
    ImGui::SameLine(0, 8);
    if (view.batch) {
        coloured(ui::blue, view.batch->c_str());
        ImGui::SameLine(0, 8);
    }
    for (std::size_t i = 0; i < view.tabs.size(); ++i) {
        const Tab& tab = view.tabs[i];
        ImGui::PushID(static_cast<int>(i));
        const bool tinted = tab.colour != TabColour::Theme;
        // Stays pushed until the name is painted, as AddText below takes its colour from the
        // style, and is popped before the tooltip so that this keeps the normal colour.
        if (tinted) ImGui::PushStyleColor(ImGuiCol_Text, ui::u32(tab.colour == TabColour::Failed ? ui::red : ui::orange));
        const ImVec2 size = ImGui::CalcTextSize(tab.name.c_str());
        // The selectable has a hidden label and the size of the name, which is then painted on
        // top. With the index as ID, jobs of the same name do not clash.
        if (ImGui::Selectable("##tab", i == view.selected, 0, size)) intents.push_back(Select{i});
        const ImVec2 at = ImGui::GetItemRectMin();
        ImGui::GetWindowDrawList()->AddText(at, ImGui::GetColorU32(ImGuiCol_Text), tab.name.c_str());
        if (tinted) ImGui::PopStyleColor();
        if (tab.failure && ImGui::IsItemHovered()) ImGui::SetTooltip("%s", tab.failure->c_str());
        ImGui::PopID();
        ImGui::SameLine(0, 8);
    }
    bool reset = false;
    if (view.edited) {
        coloured(ui::orange, "Edited by hand");
        if (ImGui::IsItemHovered()) ImGui::SetTooltip("%s", "Changing the settings no longer rebuilds this command");
        ImGui::SameLine(0, 8);
        // Only remembered here, so that the Copy button is still drawn in this row before the
        // early return.
        reset = ImGui::SmallButton("\u27F2 Reset to auto");
        if (ImGui::IsItemHovered()) ImGui::SetTooltip("%s", "Drop the edits and build the command from the settings again");
        ImGui::SameLine(0, 8);
    }
    const char* copy_label = "\U0001F5D0 Copy";
    // A small button keeps its side padding, so a text 50 wide with a padding of 4 needs 58 to end
    // at the right edge.
    const float copy_w = ImGui::CalcTextSize(copy_label).x + ImGui::GetStyle().FramePadding.x * 2;
    ui::same_line_at(ImGui::GetWindowContentRegionMax().x - copy_w);
    if (ImGui::SmallButton(copy_label)) ImGui::SetClipboardText(view.copy_text.c_str());
    if (ImGui::IsItemHovered()) ImGui::SetTooltip("%s", "Copy the command shown, flattened onto one line for CMD");
    // The view still holds the edited commands, so the editors are left out until a new view is
    // built. This path needs its own PopID and sends no Measured.
    if (reset) {
        intents.push_back(Reset{});
        ImGui::PopID();
        return intents;
    }
    if (view.file_name) {
        ImGui::PushStyleColor(ImGuiCol_Text, ui::u32(ui::caption_grey));
        ImGui::Text("\u2192 %s", view.file_name->c_str());
        ImGui::PopStyleColor();
    }

    const std::size_t n = view.commands.size();
    const int rows = n == 1 ? 7 : 4;
    const float max_h = n == 1 ? 220.0f : 130.0f;
    if (context.monospace) ImGui::PushFont(context.monospace);
    // Measured in the font the editors use, since the row heights are computed from it.
    const float line_h = ImGui::GetTextLineHeight();
    if (context.monospace) ImGui::PopFont();
    Measured measured;
    for (std::size_t pass = 0; pass < n; ++pass) {
        ImGui::PushID(static_cast<int>(pass));
        if (n == 2) {
            if (pass == 1) ImGui::Spacing();
            ImGui::TextUnformatted(pass == 0 ? "Pass 1 (analysis):" : "Pass 2 (encode):");
        }
        std::string& text = view.commands[pass];
        if (context.monospace) ImGui::PushFont(context.monospace);
        const float text_h = ImGui::CalcTextSize(text.c_str()).y;
        // The 4 covers the vertical frame padding of 2 above and below. One command of three lines
        // at a line height of 16 gives max(112, 48) + 4 = 116.
        const float wanted = std::max(static_cast<float>(rows) * line_h, text_h) + 4;
        const float area_h = area_height(wanted, view.min_height, max_h);
        ImGui::BeginChild("scroll", ImVec2(0, area_h), false);
        ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, ImVec2(4, 2));
        // The field is never shorter than the child around it. Text beyond the cap makes it
        // taller, say 300 in a child of 220, and the child then does the scrolling.
        const float field_h = std::max(std::max(wanted, view.min_height), area_h);
        // The buffer size counts the closing null, hence capacity() + 1. Growth beyond that goes
        // through grow_string, which gets the same string as its user data.
        if (ImGui::InputTextMultiline("##command", text.data(), text.capacity() + 1, ImVec2(-1, field_h),
                                      ImGuiInputTextFlags_AllowTabInput | ImGuiInputTextFlags_CallbackResize,
                                      grow_string, &text))
            intents.push_back(Edit{pass, text});
        ImGui::PopStyleVar();
        ImGui::EndChild();
        if (context.monospace) ImGui::PopFont();
        // Three different sums: the height really taken, the height the text asks for up to the
        // cap, and the cap itself. With wanted 116, a minimum of 180 and a cap of 220 they grow by
        // 180, 116 and 220.
        measured.growth += area_h;
        measured.reserve_strip += std::min(wanted, max_h);
        measured.reserve_preview += max_h;
        ImGui::PopID();
    }
    intents.push_back(measured);
    if (view.failure) {
        ImGui::PushStyleColor(ImGuiCol_Text, ui::u32(ui::red));
        ImGui::Text("\u26A0 %s", view.failure->c_str());
        ImGui::PopStyleColor();
    }
    ImGui::PopID();
    return intents;
}

}  // namespace command_editor

// The view must be a local that can be written to, because the text fields edit its strings
// directly.
void command_editor_section(VideoEditorApp& app, toolkit::Frame& frame) {
    command_editor::View view = command_editor::view(app);
    const auto intents = command_editor::draw(
        view, {frame.font(toolkit::TextStyle::Heading), frame.font(toolkit::TextStyle::Monospace)});
    ops::apply_intents(app, intents, command_editor::apply);
}

}  // namespace app::panels
