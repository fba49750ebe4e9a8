/*
 * Draws the window that shows the state of ffmpeg and ffprobe and gathers what the user clicks.
 * `draw` reads a finished `View` and changes no app state: each click becomes an intent in the
 * returned list. `ffmpeg_paths_window` runs the whole cycle each time it is called: it builds the
 * view, draws it, passes the list through `one_removal`, and only then applies the intents with
 * the services. ImGui pairs such as `PushFont` and `PopFont` must stay balanced on each path
 * through the code.
 */
#include <imgui.h>

#include <chrono>
#include <cmath>

#include "app/ops/edit.hpp"
#include "app/panels/sections.hpp"
#include "app/ui/colours_draw.hpp"
#include "app/windows/ffmpeg_paths.hpp"
#include "app/windows/fit_height_draw.hpp"
#include "toolkit/frame.hpp"

namespace app::windows {

namespace ffmpeg_paths {

namespace {

void hover_text(std::string_view text) {
    // Tests the item submitted last, so the call must come straight after the item it explains.
    // Disabled items get their tooltip too. A string view need not end in a zero byte, so the
    // length is passed along with the pointer.
    if (ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled))
        ImGui::SetTooltip("%.*s", static_cast<int>(text.size()), text.data());
}

void small_text(toolkit::Frame& frame, std::string_view text, ui::Rgba c, bool wrap = false) {
    ImGui::PushFont(frame.font(toolkit::TextStyle::Small));
    ImGui::PushStyleColor(ImGuiCol_Text, ui::u32(c));
    // A wrap position of 0 means the right edge of the window's content. The pop below hangs on
    // the same flag, which keeps the stack balanced.
    if (wrap) ImGui::PushTextWrapPos(0.0f);
    ImGui::TextUnformatted(text.data(), text.data() + text.size());
    if (wrap) ImGui::PopTextWrapPos();
    ImGui::PopStyleColor();
    ImGui::PopFont();
}

void space(float h) { ImGui::Dummy(ImVec2(0.0f, h)); }

// A turning arc; it asks for the next frame itself while it is drawn.
void spinner(toolkit::Frame& frame, float size) {
    const ImVec2 pos = ImGui::GetCursorScreenPos();
    // Reserves the square in the layout; the arc is painted over it through the draw list, which
    // moves no cursor.
    ImGui::Dummy(ImVec2(size, size));
    const float t = static_cast<float>(ImGui::GetTime());
    const ImVec2 centre(pos.x + size * 0.5f, pos.y + size * 0.5f);
    // Six radians a second is a little under one turn a second. The arc spans 4.2 radians, about
    // two thirds of a circle, so the gap makes the turning visible.
    const float start = t * 6.0f;
    ImGui::GetWindowDrawList()->PathArcTo(centre, size * 0.4f, start, start + 4.2f, 16);
    ImGui::GetWindowDrawList()->PathStroke(ui::u32(ui::caption_grey), 0, 2.0f);
    // Without a context no repaint is requested. 33 ms gives about 30 frames a second.
    if (frame.context()) frame.context()->request_repaint_after(std::chrono::milliseconds(33));
}

// One program's row: its label, "Search automatically" when a path is set,
// then the button that fills the row.
void tool_row(toolkit::Frame& frame, Tool tool, const std::string& label, bool set, const PathButton& button,
              std::vector<Intent>& out) {
    // Both rows use the same button labels, so the tool's number keeps their ImGui IDs apart.
    ImGui::PushID(static_cast<int>(tool));
    ImGui::AlignTextToFramePadding();
    ImGui::Text("%s:", label.c_str());
    if (set) {
        ImGui::PushFont(frame.font(toolkit::TextStyle::Small));
        const char* search = "\u27F2 Search automatically";
        const float w = ImGui::CalcTextSize(search).x + 2.0f * ImGui::GetStyle().FramePadding.x;
        // Aligns the button to the right: with the content edge at 400 and a width of 130 it
        // starts at 270. The width is measured while the small font is pushed, because that is the
        // font it is drawn in.
        ImGui::SameLine(std::fmax(ImGui::GetCursorPosX(), ImGui::GetWindowContentRegionMax().x - w));
        if (ImGui::SmallButton(search)) out.push_back(SearchAutomatically{tool});
        ImGui::PopFont();
        hover_text("Forget this file and look next to this program, then on PATH");
    }
    if (button.colour) ImGui::PushStyleColor(ImGuiCol_Text, ui::u32(*button.colour));
    if (panels::text_button(button.text, ImGui::GetContentRegionAvail().x, 0)) out.push_back(ChooseTool{tool});
    if (button.colour) ImGui::PopStyleColor();
    hover_text(button.hover);
    ImGui::PopID();
}

}  // namespace

std::vector<Intent> draw(const View& v, toolkit::Frame& frame) {
    std::vector<Intent> out;
    bool open = true;
    // Must come before `Begin`, and with the same title, because the window's present width is
    // looked up by that name.
    fit_height_to_content("FFmpeg paths", 420.0f);
    // `Begin` returns false when the window is collapsed or fully clipped, yet ImGui still
    // requires `End`. The close box clears `open`, so that is checked on this path as well.
    if (!ImGui::Begin("FFmpeg paths", &open)) {
        ImGui::End();
        if (!open) out.push_back(Close{});
        return out;
    }
    // While a check runs, the spinner stands in for the results and for the button that asks for a
    // new check, so `Recheck` cannot be queued from here until it is done.
    if (v.checking) {
        spinner(frame, 12.0f);
        ImGui::SameLine();
        small_text(frame, "Checking FFmpeg\u2026", panels::grey(150));
    } else {
        ImGui::PushStyleVar(ImGuiStyleVar_CellPadding, ImVec2(5.0f, 1.0f));
        if (ImGui::BeginTable("tool_status", 2, ImGuiTableFlags_SizingFixedFit)) {
            for (const StatusRow& row : v.status) {
                ImGui::TableNextRow();
                ImGui::TableNextColumn();
                small_text(frame, row.name, panels::grey(160));
                ImGui::TableNextColumn();
                ImGui::PushFont(frame.font(row.monospace ? toolkit::TextStyle::Monospace : toolkit::TextStyle::Small));
                ImGui::PushStyleColor(ImGuiCol_Text, ui::u32(row.colour));
                ImGui::TextUnformatted(row.text.c_str());
                ImGui::PopStyleColor();
                ImGui::PopFont();
                if (!row.hover.empty()) hover_text(row.hover);
            }
            ImGui::EndTable();
        }
        // The padding was pushed whether or not the table began, so it is popped outside that
        // branch; `EndTable` is called only when `BeginTable` returned true.
        ImGui::PopStyleVar();
        if (v.headline) {
            space(3.0f);
            small_text(frame, *v.headline, v.headline_colour, true);
            for (const std::string& line : v.missing_lines) small_text(frame, line, panels::grey(165), true);
        }
        space(4.0f);
        small_text(frame, "GPU encoders", panels::grey(160));
        gpu_grid::draw(v.gpu, frame);
        space(3.0f);
        ImGui::PushFont(frame.font(toolkit::TextStyle::Small));
        if (ImGui::SmallButton("\u27F3 Re-check")) out.push_back(Recheck{});
        ImGui::PopFont();
        hover_text("Run ffmpeg -version, -encoders, -filters and -muxers, and ffprobe -version, again, and try each GPU "
                   "encoder again");
    }
    space(6.0f);
    ImGui::Separator();
    space(6.0f);
    small_text(frame, "Each is found next to this program or on PATH, unless you choose a file.", panels::grey(140), true);
    space(4.0f);
    tool_row(frame, Tool::Ffmpeg, v.ffmpeg_label, v.ffmpeg_set, v.ffmpeg_button, out);
    space(2.0f);
    tool_row(frame, Tool::Ffprobe, v.ffprobe_label, v.ffprobe_set, v.ffprobe_button, out);

    space(6.0f);
    ImGui::Separator();
    small_text(frame, "Denoise models (arnndn .rnnn files):", panels::grey(160));
    space(2.0f);
    for (std::size_t i = 0; i < v.models.size(); ++i) {
        // Each row has the same button label, so the position serves as the ID. `RemoveModel`
        // carries that position in the list this view was built from; removing an earlier model
        // would shift it.
        ImGui::PushID(static_cast<int>(i));
        ImGui::AlignTextToFramePadding();
        ImGui::TextUnformatted(v.models[i].shown.c_str());
        hover_text(v.models[i].path);
        ImGui::SameLine();
        ImGui::PushFont(frame.font(toolkit::TextStyle::Small));
        if (ImGui::SmallButton("\U0001F5D1")) out.push_back(RemoveModel{i});
        ImGui::PopFont();
        hover_text("Remove this model");
        ImGui::PopID();
    }
    space(2.0f);
    if (ImGui::Button("\u2795 Add model\u2026")) out.push_back(AddModel{});

    space(6.0f);
    ImGui::Separator();
    small_text(frame, "Settings and the crash log are kept in:", panels::grey(140));
    ImGui::SameLine();
    ImGui::PushFont(frame.font(toolkit::TextStyle::Small));
    ImGui::PushStyleColor(ImGuiCol_Text, ui::u32(ui::link_blue));
    ImGui::TextUnformatted("\U0001F5C1 Open folder");
    ImGui::PopStyleColor();
    ImGui::PopFont();
    // Plain text has no button behaviour, so the hover and click tests here and below act on the
    // text item drawn last.
    if (ImGui::IsItemHovered()) {
        ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
        ImGui::SetTooltip("%s", v.data_folder.c_str());
    }
    if (ImGui::IsItemClicked()) out.push_back(OpenFolder{});
    if (v.status_line) {
        small_text(frame, *v.status_line, panels::red, true);
        // The window keeps the height it first had: a new sentence is scrolled into view once.
        ImGuiStorage* storage = ImGui::GetStateStorage();
        const ImGuiID key = ImGui::GetID("##status_shown");
        // The sentence's hash stands for the sentence itself. While it stays the same nothing
        // scrolls, so the user can scroll away from it.
        const int shown = static_cast<int>(ImGui::GetID(v.status_line->c_str()));
        if (storage->GetInt(key, 0) != shown) {
            storage->SetInt(key, shown);
            ImGui::SetScrollHereY(1.0f);
        }
    }
    ImGui::End();
    // Added after the other intents of the frame, so closing comes last in the list.
    if (!open) out.push_back(Close{});
    return out;
}

}  // namespace ffmpeg_paths

void ffmpeg_paths_window(VideoEditorApp& app, toolkit::Frame& frame) {
    // Built on the first call and then reused for each later frame.
    static const ffmpeg_paths::Services services = ffmpeg_paths::real_services();
    ops::apply_intents(app, ffmpeg_paths::one_removal(ffmpeg_paths::draw(ffmpeg_paths::view(app), frame)),
                       [&](VideoEditorApp& a, const ffmpeg_paths::Intent& i) { return ffmpeg_paths::apply(a, i, services); });
}

}  // namespace app::windows
