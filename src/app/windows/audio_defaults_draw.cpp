/*
 * Draws the audio defaults window with Dear ImGui and reports what the user did as intents,
 * without touching the app state itself. draw reads a View and collects edits, moves, removals and
 * button presses into a list. audio_defaults_window runs the whole cycle for a frame: snapshot,
 * draw, ordering, then applying. The height of the rule list is remembered in ImGui's storage from
 * one frame to the next, and a repaint is requested when it changes.
 */
#include <imgui.h>

#include <algorithm>
#include <cmath>

#include "app/ops/edit.hpp"
#include "app/panels/sections.hpp"
#include "app/ui/colours_draw.hpp"
#include "app/windows/audio_defaults.hpp"
#include "app/windows/fit_height_draw.hpp"
#include "toolkit/frame.hpp"
#include "toolkit/text_field.hpp"

namespace app::windows {

namespace audio_defaults {

namespace {

// Refers to the item submitted just before the call, so it must follow its widget directly. The
// flag lets greyed-out buttons explain themselves too, and the "%s" format keeps a percent sign in
// the text from being read as a directive.
void hover_text(const char* text) {
    if (ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled)) ImGui::SetTooltip("%s", text);
}

void small_text(toolkit::Frame& frame, std::string_view text, ui::Rgba c, bool wrap = false) {
    ImGui::PushFont(frame.font(toolkit::TextStyle::Small));
    ImGui::PushStyleColor(ImGuiCol_Text, ui::u32(c));
    // A wrap position of 0 wraps at the window's content edge. Each push here needs its matching
    // pop, in reverse order.
    if (wrap) ImGui::PushTextWrapPos(0.0f);
    // The end pointer is passed because a string_view need not be null-terminated.
    ImGui::TextUnformatted(text.data(), text.data() + text.size());
    if (wrap) ImGui::PopTextWrapPos();
    ImGui::PopStyleColor();
    ImGui::PopFont();
}

// Returns true just for a click while enabled, so callers can build an intent that would be out of
// range for a disabled button.
bool small_button(toolkit::Frame& frame, const char* label, bool enabled, const char* hover) {
    ImGui::BeginDisabled(!enabled);
    const bool clicked = ImGui::SmallButton(label);
    ImGui::EndDisabled();
    hover_text(hover);
    (void)frame;
    return clicked && enabled;
}

}  // namespace

// Works on a copy of the state, so what the user changes shows up in the View of a later frame,
// once the intents have been applied. Rows can emit several intents in one frame; their order in
// the result doesn't matter, as in_order sorts them.
std::vector<Intent> draw(const View& v, toolkit::Frame& frame) {
    std::vector<Intent> out;
    bool open = true;
    fit_height_to_content("Audio track defaults", 460.0f);
    // Begin returns false when the window is collapsed or fully clipped. End is still required
    // then, and the close button must still be honoured on this early exit.
    if (!ImGui::Begin("Audio track defaults", &open)) {
        ImGui::End();
        if (!open) out.push_back(Close{});
        return out;
    }
    small_text(frame, "When a file is opened, each audio stream takes the settings of the first rule that matches it.",
               panels::grey(170), true);
    small_text(frame,
               "Match: any part of the stream title (case-insensitive), #N for audio stream N, or blank to match "
               "anything.",
               panels::grey(140), true);
    if (v.matches.empty()) {
        ImGui::Dummy(ImVec2(0.0f, 2.0f));
        ImGui::PushFont(frame.font(toolkit::TextStyle::Small));
        ImGui::PushStyleColor(ImGuiCol_Text, ui::u32(ui::position_grey));
        ImGui::TextUnformatted("Open a file with audio to see which rules match it.");
        ImGui::PopStyleColor();
        ImGui::PopFont();
    }
    ImGui::Dummy(ImVec2(0.0f, 6.0f));
    // The rules scroll within 430 px; fewer rules take their own height, as
    // drawn last frame (an estimate until then), and none take nothing.
    ImGuiStorage* storage = ImGui::GetStateStorage();
    // The storage and this ID are taken before BeginChild, so they belong to the outer window.
    // Inside the child, both would resolve to the child's own.
    const ImGuiID height_key = ImGui::GetID("rules_height");
    const float rule_height = 8.0f * ImGui::GetFrameHeightWithSpacing() + 20.0f;
    // For example, with a frame height plus spacing of 24 px the estimate is 8 * 24 + 20 = 212 px
    // per rule: two rules ask for 424 px, while three ask for 636 and are capped at 430.
    const float last = v.rules.empty() ? 0.0f : storage->GetFloat(height_key, rule_height * static_cast<float>(v.rules.size()));
    // An empty list skips the child altogether, because ImGui takes a height of 0 as "use the
    // remaining space".
    if (!v.rules.empty()) ImGui::BeginChild("rules", ImVec2(0.0f, std::fmin(430.0f, last)), false);
    for (std::size_t i = 0; i < v.rules.size(); ++i) {
        // Gives the widgets of each row their own IDs; without it, "##pattern" and the buttons
        // would collide between rows.
        ImGui::PushID(static_cast<int>(i));
        ImGui::BeginGroup();
        // The widgets edit this copy. It is sent back whole in an EditRule, so v stays untouched.
        AudioPreset rule = v.rules[i];
        bool edited = false;
        ImGui::PushStyleColor(ImGuiCol_Text, ui::u32(ui::position_grey));
        ImGui::AlignTextToFramePadding();
        ImGui::Text("%zu.", i + 1);
        ImGui::PopStyleColor();
        ImGui::SameLine();
        ImGui::TextUnformatted("Match:");
        ImGui::SameLine();
        ImGui::SetNextItemWidth(170.0f);
        edited |= toolkit::text_field("##pattern", rule.pattern, {.hint = "anything"});
        const float right = ImGui::GetWindowContentRegionMax().x;
        const float button = ImGui::GetFrameHeight() + 4.0f;
        // Places three buttons in equal slots from the right edge. With right at 440 and a slot of
        // 24, they start at 368, 392 and 416.
        ImGui::SameLine(right - 3.0f * button);
        // On the first row i - 1 would wrap around, but small_button returns false when disabled,
        // so that Swap isn't built.
        if (small_button(frame, "\u2B06", i > 0, "Move up \u2014 earlier rules win")) out.push_back(Swap{i, i - 1});
        ImGui::SameLine(right - 2.0f * button);
        if (small_button(frame, "\u2B07", i + 1 < v.rules.size(), "Move down")) out.push_back(Swap{i, i + 1});
        ImGui::SameLine(right - button);
        if (small_button(frame, "\U0001F5D1", true, "Remove this rule")) out.push_back(Remove{i});
        // Without streams each rule would claim to match nothing, so the status is left out until
        // there is something to match.
        if (!v.matches.empty() && i < v.status.size()) small_text(frame, v.status[i].text, v.status[i].colour);
        edited |= panels::audio_settings_ui(frame, "preset", i, rule.settings, v.models, {panels::MeterReading::Off{}},
                                            true);
        if (edited) out.push_back(EditRule{i, std::move(rule)});
        ImGui::EndGroup();
        ImGui::Separator();
        ImGui::PopID();
    }
    if (!v.rules.empty()) {
        // Must be read before EndChild, while the cursor is still the child's. ImGui includes the
        // scroll offset in this position, so it measures the full content even when the list is
        // scrolled. The spacing after the last item is taken off.
        const float used = ImGui::GetCursorPosY() - ImGui::GetStyle().ItemSpacing.y;
        ImGui::EndChild();
        // The half-pixel tolerance keeps rounding noise from requesting repaints without end. A
        // real change is stored and takes effect in the next frame.
        if (std::fabs(used - last) > 0.5f) {
            storage->SetFloat(height_key, used);
            if (frame.context()) frame.context()->request_repaint();
        }
        ImGui::Dummy(ImVec2(0.0f, 6.0f));
    }
    if (ImGui::Button("\u2795 Add rule")) out.push_back(Add{});
    hover_text("Adds a blank rule \u2014 a blank pattern matches every stream");
    ImGui::SameLine();
    ImGui::BeginDisabled(!v.file_open);
    if (ImGui::Button("Apply to open file") && v.file_open) out.push_back(ApplyToFile{});
    ImGui::EndDisabled();
    hover_text("Re-run these rules over the currently open file's tracks, discarding manual tweaks");
    const char* restore = "\u27F2 Restore defaults";
    const float restore_w = ImGui::CalcTextSize(restore).x + 2.0f * ImGui::GetStyle().FramePadding.x;
    // Aligns the button to the right by its computed width, the label plus padding on both sides.
    // In a narrow window fmax keeps it from starting left of the line's beginning.
    ImGui::SameLine(std::fmax(ImGui::GetCursorPosX(), ImGui::GetWindowContentRegionMax().x - restore_w));
    if (ImGui::Button(restore)) out.push_back(Restore{});
    hover_text("Replace every rule with the built-in set");
    if (v.presets_status) {
        ImGui::Dummy(ImVec2(0.0f, 2.0f));
        small_text(frame, *v.presets_status, panels::green, true);
    }
    if (!v.grid.empty()) {
        ImGui::Dummy(ImVec2(0.0f, 4.0f));
        ImGui::Separator();
        ImGui::PushFont(frame.font(toolkit::TextStyle::Strong));
        ImGui::TextUnformatted("Open file");
        ImGui::PopFont();
        ImGui::PushStyleVar(ImGuiStyleVar_CellPadding, ImVec2(6.0f, 1.0f));
        // EndTable may be called only when BeginTable returned true, whereas the style variable is
        // popped either way.
        if (ImGui::BeginTable("streams", 2, ImGuiTableFlags_SizingFixedFit)) {
            for (const GridRow& row : v.grid) {
                ImGui::TableNextRow();
                ImGui::TableNextColumn();
                small_text(frame, row.label, panels::grey(230));
                ImGui::TableNextColumn();
                small_text(frame, row.rule_text, panels::grey(160));
            }
            ImGui::EndTable();
        }
        ImGui::PopStyleVar();
    }
    ImGui::End();
    // Checked after End as well, so closing is reported along with any edits from the same frame.
    if (!open) out.push_back(Close{});
    return out;
}

}  // namespace audio_defaults

// The View is a temporary that lives until the whole call is finished, so draw can safely hold a
// reference to it.
void audio_defaults_window(VideoEditorApp& app, toolkit::Frame& frame) {
    ops::apply_intents(app, audio_defaults::in_order(audio_defaults::draw(audio_defaults::view(app), frame)), audio_defaults::apply);
}

}  // namespace app::windows
