/*
 * Draws the About window from a prepared view and returns the user's actions as intents, leaving
 * the state alone while drawing. `about_window` joins the steps for one frame: it builds the view,
 * draws it, then hands the intents to `ops::apply_intents` together with `about::apply`. The
 * sections are chosen before the filter field is drawn, so newly typed text can narrow the list
 * only from a later frame. Each ImGui push and begin needs its matching pop or end on whichever
 * path is taken.
 */
#include <imgui.h>

#include "app/ops/edit.hpp"
#include "app/panels/sections.hpp"
#include "app/ui/colours_draw.hpp"
#include "app/windows/about.hpp"
#include "toolkit/frame.hpp"
#include "toolkit/text_field.hpp"

namespace app::windows {

namespace about {

namespace {

// The pops repeat the conditions of the pushes in reverse order, so ImGui's stacks end as they
// began. A wrap position of 0 wraps at the window's right edge.
void styled(toolkit::Frame& frame, toolkit::TextStyle style, std::string_view text, std::optional<ImU32> c = {},
            bool wrap = false) {
    ImGui::PushFont(frame.font(style));
    if (c) ImGui::PushStyleColor(ImGuiCol_Text, *c);
    if (wrap) ImGui::PushTextWrapPos(0.0f);
    // Both ends are passed because a string_view need not end in a zero byte.
    ImGui::TextUnformatted(text.data(), text.data() + text.size());
    if (wrap) ImGui::PopTextWrapPos();
    if (c) ImGui::PopStyleColor();
    ImGui::PopFont();
}

void small_grey(toolkit::Frame& frame, std::string_view text) {
    styled(frame, toolkit::TextStyle::Small, text, ui::u32(ui::detail_grey), true);
}

void space(float h) { ImGui::Dummy(ImVec2(0.0f, h)); }

}  // namespace

std::vector<Intent> draw(const View& v, toolkit::Frame& frame) {
    std::vector<Intent> out;
    // Starts true on each call; ImGui sets it to false when the close button is clicked.
    bool open = true;
    ImGui::SetNextWindowSize(ImVec2(560.0f, 640.0f), ImGuiCond_FirstUseEver);
    // Begin returns false for a collapsed window, yet End is still required. The close button
    // works there too, so this path reports Close as well.
    if (!ImGui::Begin("About Tolvanek", &open)) {
        ImGui::End();
        if (!open) out.push_back(Close{});
        return out;
    }
    // A size of 0 takes the room left in the window, so the text scrolls inside the child.
    ImGui::BeginChild("about_scroll", ImVec2(0.0f, 0.0f), false);
    styled(frame, toolkit::TextStyle::Strong, "Tolvanek 1.0.0");
    small_grey(frame,
               "Built from the open-source parts listed below. Their licences ask for these notices to go wherever "
               "the app goes.");
    space(8.0f);
    styled(frame, toolkit::TextStyle::Strong, "FFmpeg");
    small_grey(frame,
               "Not part of this app. It runs the ffmpeg and ffprobe it finds (beside it, on PATH, or as set under "
               "FFmpeg paths) as separate programs. FFmpeg has a licence of its own, set by how it was built: LGPL, "
               "or GPL once GPL parts such as libx264 and libx265 are built in, which H.264 and H.265 export need.");
    std::optional<ImU32> licence_colour;
    // Only red, green and blue are carried over, so the alpha is the default 255 and the sentence
    // is drawn opaque.
    if (v.licence.colour) licence_colour = ui::u32(ui::Rgba{v.licence.colour->r, v.licence.colour->g, v.licence.colour->b});
    styled(frame, toolkit::TextStyle::Small, v.licence.text, licence_colour, true);
    // The link is plain text. The hover and click tests that follow ask about the last item
    // submitted, so another widget placed after this line would take over the link.
    styled(frame, toolkit::TextStyle::Small, "FFmpeg's licence and legal notes", ui::u32(ui::link_blue));
    if (ImGui::IsItemHovered()) {
        ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
        // The precision form prints a string_view by its length, which printf-style formatting
        // expects as an int.
        ImGui::SetTooltip("%.*s", static_cast<int>(ffmpeg_legal_url.size()), ffmpeg_legal_url.data());
    }
    if (ImGui::IsItemClicked()) out.push_back(OpenLink{});
    space(8.0f);
    styled(frame, toolkit::TextStyle::Strong, "Fonts");
    small_grey(frame,
               "The interface is drawn in Open Sans, built into the app; its licence is listed under the fonts "
               "below. The icons Open Sans lacks come from a subset of Symbola and the monospace text from DejaVu "
               "Sans Mono, both built in and listed there too, as is ProggyClean, the GUI toolkit's own face, "
               "linked in with it. Text put on a video is drawn in a font installed on this computer, under that "
               "font's own licence.");
    space(8.0f);
    ImGui::PushFont(frame.font(toolkit::TextStyle::Strong));
    ImGui::Text("Built in: %zu parts", v.parts);
    ImGui::PopFont();
    // Tightens the table's rows; popped after the table whether or not BeginTable succeeded,
    // whereas EndTable may be called only when it did.
    ImGui::PushStyleVar(ImGuiStyleVar_CellPadding, ImVec2(6.0f, 1.0f));
    if (ImGui::BeginTable("licence_summary", 2, ImGuiTableFlags_SizingFixedFit)) {
        for (const auto& [licence, count] : v.summary) {
            ImGui::TableNextRow();
            ImGui::TableNextColumn();
            ImGui::PushFont(frame.font(toolkit::TextStyle::Monospace));
            ImGui::Text("%zu", count);
            ImGui::PopFont();
            ImGui::TableNextColumn();
            styled(frame, toolkit::TextStyle::Small, licence);
        }
        ImGui::EndTable();
    }
    ImGui::PopStyleVar();
    space(8.0f);
    // The field edits a copy because the view is const; the changed text leaves as an intent.
    std::string filter = v.filter;
    // A tiny negative width stretches the field to the right edge.
    ImGui::SetNextItemWidth(-FLT_MIN);
    if (toolkit::text_field("##notices_filter", filter, {.hint = "Filter by name or licence"}))
        out.push_back(SetFilter{filter});
    space(4.0f);
    for (const Section& s : v.sections) {
        if (s.heading) {
            space(4.0f);
            small_grey(frame, licenses::kind_heading(s.kind));
        }
        const licenses::Component& c = *s.component;
        // Name and version together scope the widget ids, so two versions of one component open
        // and close separately. Three pushes here need the three pops at the end of the loop body.
        ImGui::PushID("license");
        ImGui::PushID(c.name.c_str());
        ImGui::PushID(c.version.c_str());
        ImGui::PushFont(frame.font(toolkit::TextStyle::Small));
        // ImGui takes the id from the "###" part alone, so a change of title would not lose the
        // section's open state.
        const bool open_section = ImGui::CollapsingHeader((s.title + "###section").c_str());
        ImGui::PopFont();
        // Licence texts are submitted only for open sections, so a closed one costs just its
        // header.
        if (open_section) {
            if (c.note) small_grey(frame, *c.note);
            for (const licenses::TextRef& ref : c.texts) {
                space(4.0f);
                styled(frame, toolkit::TextStyle::Strong, ref.file);
                // A shipped document never refers past its texts; its tests see to that.
                if (v.notices != nullptr && ref.text < v.notices->texts.size())
                    styled(frame, toolkit::TextStyle::Monospace, v.notices->texts[ref.text]);
            }
        }
        ImGui::PopID();
        ImGui::PopID();
        ImGui::PopID();
    }
    if (v.sections.empty()) small_grey(frame, "Nothing matches.");
    ImGui::EndChild();
    ImGui::End();
    if (!open) out.push_back(Close{});
    return out;
}

}  // namespace about

void about_window(VideoEditorApp& app, toolkit::Frame& frame) {
    const licenses::Notices& notices = licenses::notices();
    // Drawing finishes before `ops::apply_intents` is entered, so no intent changes the state
    // while the window is being drawn. The temporary view lasts until the whole statement ends.
    ops::apply_intents(app, about::draw(about::view(app, notices), frame), about::apply);
}

}  // namespace app::windows
