/*
 * Turns a View into ImGui widgets and returns what the user did as a list of intents; the app
 * state is not touched here. draw calls draw_rows, which returns early where the rest of the
 * section is not offered, and then appends EndOfFrame, so that intent comes last and is sent even
 * when nothing was drawn. Widgets write to local copies of the view's values, so a change leaves
 * this code only through an intent.
 */
#include <imgui.h>

#include "app/panels/audio_tracks.hpp"
#include "app/ui/colours_draw.hpp"
#include "toolkit/frame.hpp"

namespace app::panels::audio_tracks {

namespace {

// Acts on the item submitted just before the call, so it must directly follow its widget. The text
// goes out with an explicit length because a string_view need not end in a null.
void hover_text(std::string_view text) {
    if (ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled))
        ImGui::SetTooltip("%.*s", static_cast<int>(text.size()), text.data());
}

void fixed_label(const char* text, float width, std::string_view hover) {
    ImGui::AlignTextToFramePadding();
    // Taken before the label is drawn, so the next widget starts at x + width whatever the label's
    // own length; this lines up the two combos under each other.
    const float x = ImGui::GetCursorPosX();
    ImGui::TextUnformatted(text);
    hover_text(hover);
    ImGui::SameLine(x + width);
}

void choice_combo(const char* id, const std::string& closed, const std::vector<Choice>& choices,
                  std::uint64_t current, std::vector<Intent>& out, bool target) {
    if (!text_combo(id, closed, 120.0f)) return;
    for (const Choice& c : choices) {
        // Picking the entry that is already current sends no intent.
        if (text_selectable(c.label, c.ordinal == current, static_cast<int>(c.ordinal)) && c.ordinal != current) {
            if (target)
                out.push_back(SetTarget{c.ordinal});
            else
                out.push_back(SetTrigger{c.ordinal});
        }
    }
    ImGui::EndCombo();
}

std::vector<Intent> draw_rows(const View& v, toolkit::Frame& frame) {
    std::vector<Intent> out;
    if (!v.shown) return out;
    ImGui::Separator();
    ImGui::PushFont(frame.font(toolkit::TextStyle::Strong));
    ImGui::TextUnformatted("Audio tracks");
    ImGui::PopFont();
    ImGui::PushFont(frame.font(toolkit::TextStyle::Small));
    ImGui::PushStyleColor(ImGuiCol_Text, ui::u32(ui::note_grey));
    ImGui::TextWrapped("%.*s", static_cast<int>(v.note.size()), v.note.data());
    ImGui::PopStyleColor();
    ImGui::PopFont();

    for (const StreamRow& row : v.rows) {
        // The ordinal keeps the widgets of two streams with the same label apart.
        ImGui::PushID(static_cast<int>(row.ordinal));
        ImGui::BeginGroup();
        bool ticked = row.ticked;
        if (text_checkbox(row.label, ticked, 0)) out.push_back(Tick{row.ordinal, ticked});
        // Both values are needed: in the frame a stream gets ticked, row.settings is not yet that
        // of a track, and in the frame it gets unticked the editor goes away at once.
        if (row.ticked && ticked) {
            TrackSettings edited = row.settings;
            if (audio_settings_ui(frame, "track", row.ordinal, edited, v.models, row.meter, !v.animation))
                out.push_back(EditTrack{row.ordinal, edited});
        }
        ImGui::EndGroup();
        ImGui::PopID();
    }
    if (!v.sidechain_offered) return out;

    ImGui::Separator();
    bool on = v.sidechain.has_value();
    ImGui::PushFont(frame.font(toolkit::TextStyle::Strong));
    if (ImGui::Checkbox("Sidechain compression", &on)) out.push_back(SwitchSidechain{on});
    ImGui::PopFont();
    hover_text("Duck one track when another is loud (e.g. music under voice)");
    // Tests the view and not `on`: in the frame the box is ticked there is no Sidechain to read
    // yet, so the controls first appear once a later view carries one.
    if (!v.sidechain) return out;
    const Sidechain& sc = *v.sidechain;

    fixed_label("Compress:", 70.0f, "This track's volume is ducked");
    choice_combo("##sc_target", v.target_text, v.track_choices, sc.target, out, true);
    fixed_label("Trigger:", 70.0f, "When this track is loud, the other track ducks");
    choice_combo("##sc_sidechain", v.trigger_text, v.track_choices, sc.trigger, out, false);

    // SetAmounts carries all four numbers, so moving one control sends the other three along as
    // they stood.
    SetAmounts amounts{sc.threshold, sc.ratio, sc.attack, sc.release};
    bool moved = false;
    ImGui::PushStyleVar(ImGuiStyleVar_CellPadding, ImVec2(3.0f, 1.5f));
    if (ImGui::BeginTable("sc_grid", 3, ImGuiTableFlags_SizingFixedFit)) {
        auto row = [&](const char* label, std::string_view hover, const char* unit, auto&& control) {
            ImGui::TableNextRow();
            ImGui::TableNextColumn();
            ImGui::AlignTextToFramePadding();
            ImGui::TextUnformatted(label);
            hover_text(hover);
            ImGui::TableNextColumn();
            ImGui::SetNextItemWidth(120.0f);
            // Gathers the result over all rows; a plain assignment would let a later, untouched
            // row wipe out an earlier change.
            moved |= control();
            ImGui::TableNextColumn();
            ImGui::TextUnformatted(unit);
        };
        row("Threshold:",
            "Signal level at which compression begins (linear scale).\nLower values trigger the compressor more readily.",
            "", [&] {
                // The logarithmic scale gives the low end near 0.001 finer steps, and AlwaysClamp
                // holds typed values to the range too.
                return ImGui::SliderFloat("##threshold", &amounts.threshold, threshold_range.lo, threshold_range.hi,
                                          "%.3f", ImGuiSliderFlags_Logarithmic | ImGuiSliderFlags_AlwaysClamp);
            });
        row("Ratio:",
            "Compression ratio \u2014 how aggressively the target track is ducked.\n4:1 means for every 4 dB above the "
            "threshold, only 1 dB passes through.",
            ":1", [&] {
                return ImGui::DragFloat("##ratio", &amounts.ratio, 0.1f, ratio_range.lo, ratio_range.hi, "%.1f",
                                        ImGuiSliderFlags_AlwaysClamp);
            });
        row("Attack:",
            "How quickly the compressor engages after the trigger exceeds the threshold.\nShorter = tighter ducking; "
            "longer = smoother, more gradual fade.",
            "ms", [&] {
                return ImGui::DragFloat("##attack", &amounts.attack, 1.0f, attack_range.lo, attack_range.hi, "%.0f",
                                        ImGuiSliderFlags_AlwaysClamp);
            });
        row("Release:",
            "How quickly the compressor lets go after the trigger drops below the threshold.\nShorter = track snaps "
            "back quickly; longer = slower fade back in.",
            "ms", [&] {
                return ImGui::DragFloat("##release", &amounts.release, 5.0f, release_range.lo, release_range.hi,
                                        "%.0f", ImGuiSliderFlags_AlwaysClamp);
            });
        ImGui::EndTable();
    }
    // Popped outside the table's block, since the push came before BeginTable and stands whether
    // or not the table opened.
    ImGui::PopStyleVar();
    if (moved) out.push_back(amounts);
    return out;
}

}  // namespace

std::vector<Intent> draw(const View& v, toolkit::Frame& frame) {
    std::vector<Intent> out = draw_rows(v, frame);
    // An active item alone is not enough: a text field keeps the focus without the mouse, and must
    // not put off settling as a drag does.
    out.push_back(EndOfFrame{v.shown && ImGui::IsAnyItemActive() && ImGui::IsMouseDown(ImGuiMouseButton_Left)});
    return out;
}

}  // namespace app::panels::audio_tracks
