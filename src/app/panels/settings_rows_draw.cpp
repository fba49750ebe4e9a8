/*
 * Draws the rows of a settings panel with Dear ImGui: caption cells, combos whose entries can be
 * disabled, and buttons that explain themselves on hover. Both combos build their popup rows with
 * entry() and return the index clicked in this frame, or nothing; the caller keeps the choice and
 * passes it back as chosen. What a function pushes or begins it also pops or ends before
 * returning, so ImGui's style, font and ID stacks come out as they went in.
 */
#include "app/panels/settings_rows_draw.hpp"

#include <algorithm>

#include "app/panels/codec_choosers.hpp"
#include "app/ui/colours_draw.hpp"
#include "imgui_internal.h"
#include "toolkit/frame.hpp"

namespace app::panels::settings_rows {

Fonts fonts_of(toolkit::Frame& frame) {
    return {frame.font(toolkit::TextStyle::Heading), frame.font(toolkit::TextStyle::Strong),
            frame.font(toolkit::TextStyle::Small), frame.font(toolkit::TextStyle::Monospace)};
}

// Passing both ends prints the string as it is, so a percent sign in it is not read as a format.
void text(const std::string& s) { ImGui::TextUnformatted(s.data(), s.data() + s.size()); }

// A null font keeps the current one, so the push and the pop must hang on the same test.
void coloured(ui::Rgba colour, const std::string& s, ImFont* font, bool wrap) {
    if (font) ImGui::PushFont(font);
    ImGui::PushStyleColor(ImGuiCol_Text, ui::vec4(colour));
    if (wrap) ImGui::PushTextWrapPos(0);
    text(s);
    if (wrap) ImGui::PopTextWrapPos();
    ImGui::PopStyleColor();
    if (font) ImGui::PopFont();
}

// Refers to the item submitted last, so it must directly follow that item.
void tip(const char* s, ImGuiHoveredFlags flags) {
    if (ImGui::IsItemHovered(flags)) ImGui::SetTooltip("%s", s);
}

void heading(const char* s, const Fonts& f) { coloured(ui::caption_grey, s, f.small, false); }

void caption(const char* caption, const char* hover) {
    // Read before the button is submitted, because that moves the cursor.
    const ImVec2 at = ImGui::GetCursorScreenPos();
    const float h = ImGui::GetFrameHeight();
    // The button reserves the cell and catches the hover; the text is then painted over it without
    // taking part in the layout.
    ImGui::InvisibleButton(caption, ImVec2(label_w, h));
    tip(hover, 0);
    const ImVec2 size = ImGui::CalcTextSize(caption, nullptr, true);
    // Right-aligned with a gap of 4: a text 50 wide starts at 90 - 50 - 4 = 36. The measuring and
    // the drawing both stop at a "##" suffix.
    ImGui::GetWindowDrawList()->AddText(ImVec2(at.x + label_w - size.x - 4, at.y + (h - size.y) / 2),
                                        ImGui::GetColorU32(ImGuiCol_Text), caption, ImGui::FindRenderedTextEnd(caption));
    ImGui::SameLine();
}

bool entry(const std::string& label, bool enabled, bool selected, const std::optional<std::string>& note) {
    ImGui::BeginDisabled(!enabled);
    const bool clicked = ImGui::Selectable(label.c_str(), selected);
    // Read while the entry is still the last item; the tooltip itself opens after EndDisabled,
    // outside the disabled scope.
    const bool hovered = note && ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled);
    ImGui::EndDisabled();
    if (hovered) ImGui::SetTooltip("%s", note->c_str());
    return clicked && enabled && !selected;
}

std::optional<std::size_t> capability_combo(const char* caption_text, const char* help,
                                            std::span<const std::string_view> names, std::size_t chosen,
                                            const std::vector<std::optional<std::string>>& reasons) {
    std::optional<std::size_t> picked;
    caption(caption_text, help);
    ImGui::SetNextItemWidth(combo_w);
    const std::string shown(chosen < names.size() ? names[chosen] : std::string_view());
    // The "##" hides the label, which caption() has drawn, and keeps the combo's ID apart from the
    // caption button's.
    if (ImGui::BeginCombo((std::string("##") + caption_text).c_str(), shown.c_str())) {
        // names and reasons run in parallel; a name without a slot in reasons is not listed.
        for (std::size_t i = 0; i < std::min(names.size(), reasons.size()); ++i) {
            ImGui::PushID(static_cast<int>(i));
            if (entry(codec_choosers::capability_label(names[i], reasons[i]), !reasons[i], i == chosen, std::nullopt))
                picked = i;
            ImGui::PopID();
        }
        ImGui::EndCombo();
    }
    return picked;
}

std::optional<std::size_t> list_combo(const char* id, std::span<const std::string_view> labels, std::size_t chosen) {
    std::optional<std::size_t> picked;
    ImGui::SetNextItemWidth(combo_w);
    const std::string shown(chosen < labels.size() ? labels[chosen] : std::string_view());
    if (ImGui::BeginCombo(id, shown.c_str())) {
        for (std::size_t i = 0; i < labels.size(); ++i) {
            // The index serves as the ID, so two equal labels remain separate entries.
            ImGui::PushID(static_cast<int>(i));
            if (entry(std::string(labels[i]), true, i == chosen, std::nullopt)) picked = i;
            ImGui::PopID();
        }
        ImGui::EndCombo();
    }
    return picked;
}

bool main_button(const std::string& label, bool enabled, const std::string& hover) {
    ImGui::PushStyleColor(ImGuiCol_Button, ImGui::GetStyleColorVec4(ImGuiCol_Header));
    ImGui::PushStyleVar(ImGuiStyleVar_FrameBorderSize, 1.0f);
    ImGui::BeginDisabled(!enabled);
    const bool clicked = ImGui::Button(label.c_str());
    // A disabled item normally reports no hover; the flag lets the text appear on a greyed button
    // too.
    const bool hovered = ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled);
    ImGui::EndDisabled();
    ImGui::PopStyleVar();
    ImGui::PopStyleColor();
    if (hovered) ImGui::SetTooltip("%s", hover.c_str());
    return clicked && enabled;
}

bool small_button(const std::string& label, bool enabled, const std::string& hover) {
    ImGui::BeginDisabled(!enabled);
    const bool clicked = ImGui::SmallButton(label.c_str());
    const bool hovered = ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled);
    ImGui::EndDisabled();
    if (hovered) ImGui::SetTooltip("%s", hover.c_str());
    return clicked && enabled;
}

}  // namespace app::panels::settings_rows
