/*
 * Draws the editor of one track's settings, and the widgets that show outside text whole.
 * audio_settings_ui() lets each number widget edit a local copy and hands that to store(), so a
 * setting changes only for an accepted, different value, and the result gathers whether one did.
 * The label column is measured first, because the label cells and optional rows align to it. The
 * text widgets give ImGui a hidden label and draw the text separately, so "##" in a name is not
 * cut off. Each pushed id, font, colour and clip has to be popped again.
 */
#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "app/panels/track_controls.hpp"
#include "app/ui/colours_draw.hpp"
#include "toolkit/frame.hpp"

namespace app::panels {

namespace {

void hover_text(std::string_view text) {
    // The view need not end in a null, so its length goes along as the precision.
    if (ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled))
        ImGui::SetTooltip("%.*s", static_cast<int>(text.size()), text.data());
}

float text_width(ImFont* font, std::string_view text) {
    if (font == nullptr) font = ImGui::GetFont();
    return font->CalcTextSizeA(font->FontSize, FLT_MAX, 0.0f, text.data(), text.data() + text.size()).x;
}

// The label column: the widest fixed label, or tick plus text of the optional rows.
float audio_label_width(toolkit::Frame& frame) {
    float width = 0.0f;
    ImFont* body = frame.font(toolkit::TextStyle::Body);
    for (std::string_view label : {"Vol:", "Level:", "Denoise:", "Denoise mix:"})
        width = std::fmax(width, text_width(body, label));
    const ImGuiStyle& style = ImGui::GetStyle();
    // A checkbox is a square one frame high, then the inner spacing, then its text, so an optional
    // row needs this much more than a plain label.
    const float tick = ImGui::GetFrameHeight() + style.ItemInnerSpacing.x;
    for (const OptionalRow* row : {&gate_row, &limit_row, &clarity_row})
        width = std::fmax(width, tick + text_width(ImGui::GetFont(), row->label));
    return std::fmax(width, 0.0f);
}

// The fixed-width label cell, vertically centred in one control row.
void label_cell(float width, std::string_view label, std::string_view hover) {
    const ImVec2 start = ImGui::GetCursorPos();
    // The first dummy takes the hover for the whole cell. The text is then drawn over it, and the
    // second dummy, back at the start, ends the cell at the same width however long the text is,
    // so the controls line up.
    ImGui::Dummy(ImVec2(width, ImGui::GetFrameHeight()));
    hover_text(hover);
    ImGui::SetCursorPos(ImVec2(start.x, start.y + ImGui::GetStyle().FramePadding.y));
    ImGui::TextUnformatted(label.data(), label.data() + label.size());
    ImGui::SetCursorPos(start);
    ImGui::Dummy(ImVec2(width, ImGui::GetFrameHeight()));
    ImGui::SameLine();
}

bool optional_slider(float width, std::optional<float>& value, const OptionalRow& row) {
    bool changed = false;
    const ImVec2 start = ImGui::GetCursorPos();
    bool ticked = value.has_value();
    const std::string box = std::string(row.label) + "##tick";
    if (ImGui::Checkbox(box.c_str(), &ticked)) changed |= set_ticked(value, ticked, row.fallback);
    hover_text(row.hover);
    ImGui::SameLine();
    // The x at which a label cell's control starts: the cell's start, its width and one item
    // spacing.
    ImGui::SetCursorPosX(start.x + width + ImGui::GetStyle().ItemSpacing.x);
    // Asked after the tick, so a row ticked in this frame shows its slider at once and one just
    // cleared is not read.
    if (value) {
        float v = *value;
        // The gate row gives "%.1f dBFS". The suffix becomes part of a printf format, so a percent
        // sign in it would have to be doubled.
        const std::string format = "%." + std::to_string(row.decimals) + "f" + std::string(row.suffix);
        ImGui::SetNextItemWidth(std::fmax(ImGui::GetContentRegionAvail().x, 60.0f));
        const std::string id = "##" + std::string(row.label);
        if (ImGui::SliderFloat(id.c_str(), &v, row.lo, row.hi, format.c_str(), ImGuiSliderFlags_AlwaysClamp))
            changed |= store(*value, v, row.lo, row.hi);
    } else {
        // Ends the line SameLine() held open, so the next row does not land beside this tick.
        ImGui::NewLine();
    }
    return changed;
}

}  // namespace

bool text_selectable(std::string_view text, bool selected, int id) {
    ImGui::PushID(id);
    // The hidden label has no width of its own, so the item is given that of the text.
    const ImVec2 size(ImGui::CalcTextSize(text.data(), text.data() + text.size()).x, 0.0f);
    const bool picked = ImGui::Selectable("##text", selected, 0, size);
    ImGui::GetWindowDrawList()->AddText(ImGui::GetItemRectMin(), ImGui::GetColorU32(ImGuiCol_Text), text.data(),
                                        text.data() + text.size());
    ImGui::PopID();
    return picked;
}

bool text_checkbox(std::string_view text, bool& ticked, int id) {
    ImGui::PushID(id);
    const bool clicked = ImGui::Checkbox("##tick", &ticked);
    ImGui::PopID();
    ImGui::SameLine(0.0f, ImGui::GetStyle().ItemInnerSpacing.x);
    ImGui::AlignTextToFramePadding();
    ImGui::TextUnformatted(text.data(), text.data() + text.size());
    return clicked;
}

bool text_button(std::string_view text, float width, int id) {
    ImGui::PushID(id);
    const bool clicked = ImGui::Button("##button", ImVec2(width, 0.0f));
    const ImVec2 min = ImGui::GetItemRectMin(), max = ImGui::GetItemRectMax();
    const ImVec2 size = ImGui::CalcTextSize(text.data(), text.data() + text.size());
    // Centred when it fits, else from the left padding, so the clip cuts only the end. In a button
    // 100 wide with padding 4, a text of 60 starts at 20, and one of 140 at 4 instead of -20.
    const ImVec2 at(std::fmax(min.x + ImGui::GetStyle().FramePadding.x, (min.x + max.x - size.x) * 0.5f),
                    (min.y + max.y - size.y) * 0.5f);
    ImGui::PushClipRect(min, max, true);
    ImGui::GetWindowDrawList()->AddText(at, ImGui::GetColorU32(ImGuiCol_Text), text.data(), text.data() + text.size());
    ImGui::PopClipRect();
    ImGui::PopID();
    return clicked;
}

bool text_combo(const char* id, std::string_view closed, float width) {
    // Taken before the call: an open combo makes its popup the current window.
    ImDrawList* list = ImGui::GetWindowDrawList();
    const ImVec2 min = ImGui::GetCursorScreenPos();
    ImGui::SetNextItemWidth(width);
    const bool open = ImGui::BeginCombo(id, "", ImGuiComboFlags_None);
    const ImGuiStyle& style = ImGui::GetStyle();
    const float frame_h = ImGui::GetFrameHeight();
    // Stops short of the arrow button, a square one frame high: a combo 120 wide with a frame of
    // 20 shows text up to 100.
    const ImVec2 clip_max(min.x + width - frame_h, min.y + frame_h);
    list->PushClipRect(min, clip_max, true);
    list->AddText(ImVec2(min.x + style.FramePadding.x, min.y + style.FramePadding.y), ImGui::GetColorU32(ImGuiCol_Text),
                  closed.data(), closed.data() + closed.size());
    list->PopClipRect();
    // On true the caller owes an EndCombo(), as after BeginCombo().
    return open;
}

bool audio_settings_ui(toolkit::Frame& frame, std::string_view id_text, std::size_t id_index, TrackSettings& settings,
                       const std::vector<std::string>& models, const MeterReading& reading, bool show_filters) {
    bool changed = false;
    const std::string id(id_text);
    // Widget names repeat in each editor, so text and index together keep several of them apart in
    // one window.
    ImGui::PushID(id.c_str());
    ImGui::PushID(static_cast<int>(id_index));
    const float width = audio_label_width(frame);

    label_cell(width, "Vol:", volume_hover);
    float volume = settings.volume;
    ImGui::SetNextItemWidth(80.0f);
    if (ImGui::DragFloat("##volume", &volume, 0.01f, volume_min, volume_max, "%.2f", ImGuiSliderFlags_AlwaysClamp))
        changed |= store(settings.volume, volume, volume_min, volume_max);
    if (auto meter = meter_label(reading)) {
        ImGui::SameLine();
        ImGui::PushFont(frame.font(toolkit::TextStyle::Monospace));
        ImGui::PushStyleColor(ImGuiCol_Text, ui::u32(meter->colour));
        ImGui::AlignTextToFramePadding();
        ImGui::TextUnformatted(meter->text.c_str());
        ImGui::PopStyleColor();
        ImGui::PopFont();
        // Comes after the pops, so the tooltip does not take on the monospace font; the meter text
        // is still the last item.
        hover_text(meter->hover);
    }

    if (show_filters) {
        label_cell(width, "Level:", level_hover);
        ImGui::SetNextItemWidth(120.0f);
        const std::string closed(level_mode_closed_text(settings.level_mode));
        if (ImGui::BeginCombo("##level_mode", closed.c_str())) {
            for (const LevelEntry& entry : level_entries) {
                const std::string text(entry.text);
                if (ImGui::Selectable(text.c_str(), entry.mode == settings.level_mode) &&
                    entry.mode != settings.level_mode) {
                    settings.level_mode = entry.mode;
                    changed = true;
                }
            }
            ImGui::EndCombo();
        }

        label_cell(width, "Denoise:", denoise_hover);
        const std::string denoise = denoise_closed_text(settings, models);
        if (text_combo("##denoise_model", denoise, 120.0f)) {
            // An index past the end of the list also reads "Off" when closed, but is not selected
            // here, so picking Off still clears it and counts as a change.
            if (ImGui::Selectable("Off", !settings.denoise_model) && settings.denoise_model) {
                settings.denoise_model.reset();
                changed = true;
            }
            for (std::size_t i = 0; i < models.size(); ++i) {
                // Two paths can share a file name, so the index serves as the id.
                const std::string name = model_display_name(models[i]);
                if (text_selectable(name, settings.denoise_model == i, static_cast<int>(i)) &&
                    settings.denoise_model != i) {
                    settings.denoise_model = i;
                    changed = true;
                }
            }
            ImGui::EndCombo();
        }

        // Asked after the combo, so a model picked in this frame brings up its mix slider at once.
        if (has_model(settings, models)) {
            label_cell(width, "Denoise mix:", mix_hover);
            float mix = settings.denoise_mix;
            ImGui::SetNextItemWidth(std::fmax(ImGui::GetContentRegionAvail().x, 60.0f));
            if (ImGui::SliderFloat("##denoise_mix", &mix, 0.0f, 1.0f, "%.2f", ImGuiSliderFlags_AlwaysClamp))
                changed |= store(settings.denoise_mix, mix, 0.0f, 1.0f);
        }
        // With || in place of |= an earlier change would skip the call and leave the row undrawn
        // for a frame.
        changed |= optional_slider(width, settings.gate_db, gate_row);
        changed |= optional_slider(width, settings.limiter_db, limit_row);
        changed |= optional_slider(width, settings.vocal_clarity, clarity_row);
    }
    ImGui::PopID();
    ImGui::PopID();
    return changed;
}

}  // namespace app::panels
