/*
 * Draws the window that edits one text box, using Dear ImGui, and reports what the user does as
 * intents instead of changing the app while drawing. Each frame `show` takes a view of the
 * selected box and `draw` builds the widgets from it, editing local copies and pushing an intent
 * where a copy came out different. `show` then runs `field_edits` and applies the intents in the
 * order `in_order` gives them. Without a view, it clears the selection and draws nothing.
 */
#include <cmath>

#include "app/ops/edit.hpp"
#include "app/panels/sections.hpp"
#include "app/ui/colours_draw.hpp"
#include "app/windows/font_picker_draw.hpp"
#include "app/windows/text_window.hpp"
#include "imgui.h"
#include "imgui_internal.h"
#include "toolkit/text_field.hpp"

namespace app::windows {

namespace {

using namespace text_window;

// The text goes in by its begin and end pointers, so a percent sign in a font error is shown as it
// stands and not read as a format.
void coloured(ImU32 colour, const std::string& text, bool wrap = false) {
    ImGui::PushStyleColor(ImGuiCol_Text, colour);
    // A wrap position of 0 means the right edge of the window or table column, so no width has to
    // be passed in.
    if (wrap) ImGui::PushTextWrapPos(0);
    ImGui::TextUnformatted(text.c_str(), text.c_str() + text.size());
    if (wrap) ImGui::PopTextWrapPos();
    ImGui::PopStyleColor();
}

// Leaves the cursor in the second column, so the next widget submitted becomes the control of this
// row. The frame padding lowers the label to line up with framed widgets such as the slider.
void row_label(const char* label) {
    ImGui::TableNextRow();
    ImGui::TableNextColumn();
    ImGui::AlignTextToFramePadding();
    ImGui::TextUnformatted(label);
    ImGui::TableNextColumn();
}

std::vector<Intent> draw(const View& v) {
    std::vector<Intent> intents;
    bool open = true;
    // Equal minimum and maximum widths pin the window at 320, while the open height range lets the
    // auto-resize flag fit it to its content.
    ImGui::SetNextWindowSizeConstraints(ImVec2(320, 0), ImVec2(320, FLT_MAX));
    // ImGui needs End even when Begin returns false, as for a collapsed window. The close button
    // works there too, so this early exit also checks `open`.
    if (!ImGui::Begin("Text", &open, ImGuiWindowFlags_NoResize | ImGuiWindowFlags_AlwaysAutoResize |
                                         ImGuiWindowFlags_NoSavedSettings)) {
        ImGui::End();
        if (!open) intents.push_back(Close{});
        return intents;
    }
    if (v.mp3) coloured(ui::u32(ui::soft_amber), "mp3 output has no picture, so this text isn't exported.", true);

    // One field for every box: another box's text must never receive what
    // was being typed into the previous one.
    const ImGuiID field_id = ImGui::GetID("##text");
    if (v.other_box && ImGui::GetActiveID() == field_id) ImGui::ClearActiveID();
    // The view is const, so the field edits this copy and a change reaches the app only as a
    // SetText intent.
    std::string text = v.text;
    // Room for three lines plus the padding above and below: with 16 px lines and 4 px padding, 16
    // * 3 + 4 * 2 = 56.
    const float field_h = ImGui::GetTextLineHeight() * 3 + ImGui::GetStyle().FramePadding.y * 2;
    if (toolkit::text_field("##text", text,
                            {.hint = "Type your text", .multiline = true, .size = {-FLT_MIN, field_h},
                             .take_keyboard = v.focus_text}))
        intents.push_back(SetText{std::move(text)});
    // Reported once the field really holds the keyboard, not as soon as focus was asked for.
    if (v.focus_text && ImGui::GetActiveID() == field_id) intents.push_back(FocusTaken{});
    ImGui::Dummy(ImVec2(0, 4));

    // Pushed outside the table's `if` and popped after it, so the style stack stays balanced when
    // BeginTable returns false.
    ImGui::PushStyleVar(ImGuiStyleVar_CellPadding, ImVec2(5, 3));
    if (ImGui::BeginTable("##text_grid", 2, ImGuiTableFlags_SizingFixedFit)) {
        ImGui::TableSetupColumn("label", ImGuiTableColumnFlags_WidthFixed);
        ImGui::TableSetupColumn("control", ImGuiTableColumnFlags_WidthStretch);

        row_label("Font");
        std::string search = v.font_search;
        if (auto picked = font_picker(v.typeface, search)) intents.push_back(PickFont{std::move(*picked)});
        if (search != v.font_search) intents.push_back(SetFontSearch{std::move(search)});
        if (v.font_error) {
            // The error gets a row of its own with an empty label cell, which puts it right under
            // the picker.
            ImGui::TableNextRow();
            ImGui::TableNextColumn();
            ImGui::TableNextColumn();
            coloured(ui::u32(ui::amber), *v.font_error, true);
        }

        row_label("Size");
        int px = v.size_px;
        ImGui::SetNextItemWidth(-FLT_MIN);
        // AlwaysClamp also holds typed values to the range, and the second test drops edits that
        // end on the current size.
        if (ImGui::SliderInt("##size", &px, v.min_px, v.max_px, "%d px", ImGuiSliderFlags_AlwaysClamp) &&
            px != v.size_px)
            intents.push_back(SetSize{std::clamp(px, v.min_px, v.max_px)});
        if (ImGui::IsItemHovered()) ImGui::SetTooltip("Font size, in pixels of the source frame");

        row_label("Colour");
        float rgb[3] = {v.rgb[0] / 255.0f, v.rgb[1] / 255.0f, v.rgb[2] / 255.0f};
        if (ImGui::ColorEdit3("##colour", rgb, ImGuiColorEditFlags_NoInputs | ImGuiColorEditFlags_NoLabel)) {
            std::array<std::uint8_t, 3> picked{};
            for (int c = 0; c < 3; ++c) {
                // The finite test comes first because clamp passes a NaN through and lround has no
                // defined result for one. Rounding brings an untouched channel back to its byte:
                // 128 / 255 * 255 gives 128 again.
                const float value = std::isfinite(rgb[c]) ? std::clamp(rgb[c], 0.0f, 1.0f) : 0.0f;
                picked[std::size_t(c)] = std::uint8_t(std::lround(value * 255));
            }
            if (picked != v.rgb) intents.push_back(SetColour{picked});
        }

        row_label("Align");
        const struct {
            const char* label;
            ffmpeg::TextAlign align;
        } aligns[] = {{"Left", ffmpeg::TextAlign::Left},
                      {"Centre", ffmpeg::TextAlign::Centre},
                      {"Right", ffmpeg::TextAlign::Right}};
        for (const auto& a : aligns) {
            // Left must stay the first entry: it starts the line and the others are placed beside
            // it. Each Selectable gets its text's size, since by default it would take the whole
            // remaining width.
            if (a.align != ffmpeg::TextAlign::Left) ImGui::SameLine();
            // Choosing the current one again is no change.
            if (ImGui::Selectable(a.label, v.align == a.align, 0, ImGui::CalcTextSize(a.label)) && v.align != a.align)
                intents.push_back(SetAlign{a.align});
        }

        row_label("Style");
        bool outline = v.outline, background = v.background;
        if (ImGui::Checkbox("Outline", &outline)) intents.push_back(SetOutline{outline});
        ImGui::SameLine();
        if (ImGui::Checkbox("Background", &background)) intents.push_back(SetBackground{background});
        ImGui::EndTable();
    }
    ImGui::PopStyleVar();

    ImGui::Dummy(ImVec2(0, 4));
    coloured(ui::u32(ui::caption_grey),
             "Drag the box to move it. Drag its sides to rewrap the text, or its corners to scale it. The text shows "
             "for the whole clip, in every frame size whose crop includes it.",
             true);
    ImGui::Dummy(ImVec2(0, 4));
    if (ImGui::Button("\U0001F5D1 Delete")) intents.push_back(Delete{});
    ImGui::End();
    if (!open) intents.push_back(Close{});
    return intents;
}

}  // namespace

void text_window::show(VideoEditorApp& app, toolkit::Frame&) {
    const std::optional<View> v = view(app);
    if (!v) {
        // A selection that names no box is dropped.
        app.text.selected_text.reset();
        app.text.field_box.reset();
        return;
    }
    std::vector<Intent> intents = draw(*v);
    // The callback captures this copy, so all intents of the frame go to the box that was drawn,
    // even if one of them changes the selection.
    const std::size_t index = v->index;
    text_window::field_edits(app, index);
    ops::apply_intents(app, text_window::in_order(std::move(intents)),
                       [index](VideoEditorApp& a, const Intent& i) { return text_window::apply(a, index, i); });
}

}  // namespace app::windows
