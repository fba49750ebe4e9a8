/*
 * Draws the preview section with ImGui and collects what the user did as intents. One view
 * snapshot feeds both halves: draw_picture fits the chosen texture, or a placeholder box, into the
 * height that picture_height allows and reports the heights it measured, and draw_transport adds
 * the buttons and time text when media is open. Both append to the same vector, which
 * preview_section applies once the whole section is laid out. The rectangle of a drawn picture
 * goes to the frame overlays in between.
 */
#include <algorithm>
#include <cmath>

#include "app/ops/edit.hpp"
#include "app/panels/frame_overlays.hpp"
#include "app/panels/preview_panel.hpp"
#include "app/panels/sections.hpp"
#include "app/ui/colours_draw.hpp"
#include "imgui.h"
#include "imgui_internal.h"
#include "toolkit/widgets.hpp"

namespace app::panels {

namespace preview_panel {

namespace {

void hover_text(const char* text) {
    if (ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled)) ImGui::SetTooltip("%s", text);
}

// The transport row; what was clicked.
void draw_transport(const View& v, std::vector<Intent>& out, toolkit::Frame& frame) {
    // Both labels measured so the button keeps its width as the label flips.
    const float pad = ImGui::GetStyle().FramePadding.x * 2;
    // The floor of 66 holds for short labels: with texts 50 and 40 wide and 8 of padding the three
    // values are 66, 58 and 48, so 66 wins. With a larger font the longer label decides.
    const float play_w = std::max({66.0f, ImGui::CalcTextSize("\u23f8 Pause").x + pad,
                                   ImGui::CalcTextSize("\u23f5 Play").x + pad});
    if (ImGui::Button((v.play_label + "##play").c_str(), ImVec2(play_w, 0))) out.push_back(TogglePlay{});
    hover_text("Play or pause (Space)");
    ImGui::SameLine();
    if (ImGui::Button("\u23f9 Stop")) out.push_back(Stop{});
    hover_text("Stop and go back to IN (Ctrl+Space)");
    ImGui::SameLine();
    ImGui::PushStyleColor(ImGuiCol_Text, ui::u32(ui::green));
    // The click is kept and pushed later so that the colour is popped before the tooltip is drawn;
    // otherwise the hover text would be green as well.
    const bool set_in = ImGui::Button("Set IN");
    ImGui::PopStyleColor();
    hover_text("Move clip start to current position (Ctrl+Left)");
    if (set_in) out.push_back(SetIn{});
    ImGui::SameLine();
    ImGui::PushStyleColor(ImGuiCol_Text, ui::u32(ui::red));
    const bool set_out = ImGui::Button("Set OUT");
    ImGui::PopStyleColor();
    hover_text("Move clip end to current position (Ctrl+Right)");
    if (set_out) out.push_back(SetOut{});
    if (v.pending) {
        ImGui::SameLine();
        // A small turning arc, turned by the frames the decoders' results
        // bring (it asks for none of its own).
        const float r = ImGui::GetTextLineHeight() / 2;
        const ImVec2 c = ImGui::GetCursorScreenPos();
        const ImVec2 centre{c.x + r, c.y + ImGui::GetFrameHeight() / 2};
        const float a0 = static_cast<float>(ImGui::GetTime()) * 6;
        ImDrawList* dl = ImGui::GetWindowDrawList();
        dl->PathArcTo(centre, r, a0, a0 + 4.5f, 16);
        dl->PathStroke(ImGui::GetColorU32(ImGuiCol_Text), 0, 2);
        ImGui::Dummy(ImVec2(2 * r, ImGui::GetFrameHeight()));
    }
    ImFont* mono = frame.font(toolkit::TextStyle::Monospace);
    ImGui::PushFont(mono);
    const float tw = ImGui::CalcTextSize(v.time_text.c_str()).x;
    ImGui::PopFont();
    ImGui::SameLine();
    const float right = ImGui::GetWindowContentRegionMax().x;
    if (v.sound_note) {
        // Cut to the room left of the time text; the hover has it whole.
        const float room = right - tw - ImGui::GetStyle().ItemSpacing.x - ImGui::GetCursorPosX();
        // With right at 600, a time text 120 wide, spacing of 8 and the cursor at 300, room is
        // 172. On a narrow row it can be zero or less, and the note is then left out.
        if (room > 0) {
            ImVec2 at = ImGui::GetCursorScreenPos();
            // The ellipsis text is painted straight to the draw list and is no item, so this dummy
            // is what takes the space and answers the hover test below.
            ImGui::Dummy(ImVec2(room, ImGui::GetFrameHeight()));
            at.y += ImGui::GetStyle().FramePadding.y;
            const float th = ImGui::GetTextLineHeight();
            ImGui::PushStyleColor(ImGuiCol_Text, ui::u32(ui::amber));
            ImGui::RenderTextEllipsis(ImGui::GetWindowDrawList(), at, ImVec2(at.x + room, at.y + th), at.x + room,
                                      at.x + room, v.sound_note->c_str(), nullptr, nullptr);
            ImGui::PopStyleColor();
            if (ImGui::IsItemHovered())
                ImGui::SetTooltip("%s\n%s", v.sound_note->c_str(), v.sound_detail.c_str());
            ImGui::SameLine();
        }
    }
    ImGui::PushFont(mono);
    // Right-aligns the time text but doesn't move back over what stands before it: with right at
    // 400 and a width of 120 it would start at 280, yet a cursor already at 310 keeps 310.
    ImGui::SetCursorPosX(std::max(ImGui::GetCursorPosX(), right - tw));
    ImGui::AlignTextToFramePadding();
    ImGui::TextUnformatted(v.time_text.c_str());
    ImGui::PopFont();
}

// The heading and the picture, or the placeholder; where the picture went.
std::optional<overlay_geometry::Rect> draw_picture(const View& v, const PictureChoice& choice,
                                                   std::vector<Intent>& out, toolkit::Frame& frame) {
    ImGui::PushFont(frame.font(toolkit::TextStyle::Heading));
    ImGui::TextUnformatted("Preview");
    ImGui::PopFont();
    ImGui::Dummy(ImVec2(0, 4));

    const ImVec2 avail = ImGui::GetContentRegionAvail();
    const float w = avail.x;
    const auto height = picture_height(w, avail.y, v.aspect, v.room, v.has_jobs);
    const ports::TextureHandle& texture = choice.texture;
    if (texture && texture->width() > 0 && texture->height() > 0) {
        const float tw = static_cast<float>(texture->width()), th = static_cast<float>(texture->height());
        // The smaller ratio keeps the whole picture inside both limits: 1920x1080 in 960 by 432
        // gives min(0.5, 0.4), so it is drawn 768 by 432.
        float s = std::fmin(w / tw, height.h / th);
        if (std::isnan(s)) s = 1;
        const float y0 = ImGui::GetCursorPosY();
        ImGui::SetCursorPosX(ImGui::GetCursorPosX() + std::max(0.0f, (w - tw * s) / 2));
        const ImVec2 at = ImGui::GetCursorScreenPos();
        ImGui::Image(reinterpret_cast<ImTextureID>(texture->id()), ImVec2(tw * s, th * s));
        // The base is also limited by the width: a 16:9 picture 960 wide can't be taller than 540.
        // The row height is read from the cursor, so it includes the item spacing below the image.
        out.push_back(Measured{std::min(w * th / tw, height.base), ImGui::GetCursorPosY() - y0});
        return overlay_geometry::Rect{at.x, at.y, at.x + tw * s, at.y + th * s};
    }
    out.push_back(Measured{height.base, height.h});
    const ImVec2 at = ImGui::GetCursorScreenPos();
    ImGui::Dummy(ImVec2(w, height.h));
    ImDrawList* dl = ImGui::GetWindowDrawList();
    dl->AddRectFilled(at, ImVec2(at.x + w, at.y + height.h), IM_COL32(15, 15, 15, 255), 4);
    ImFont* body = frame.font(toolkit::TextStyle::Body);
    const ImVec2 ts = body->CalcTextSizeA(body->FontSize, FLT_MAX, 0, v.placeholder.c_str());
    dl->AddText(body, body->FontSize, ImVec2(at.x + (w - ts.x) / 2, at.y + (height.h - ts.y) / 2),
                ui::u32(ui::placeholder_grey), v.placeholder.c_str());
    return std::nullopt;
}

}  // namespace

}  // namespace preview_panel

void preview_section(VideoEditorApp& app, toolkit::Frame& frame) {
    const preview_panel::View v = preview_panel::view(app);
    std::vector<preview_panel::Intent> intents;
    const auto picture = preview_panel::draw_picture(v, preview_panel::choose_picture(app), intents, frame);
    // The overlays are a surface of their own, settled as they are drawn.
    if (picture) frame_overlays::show(app, frame, *picture);
    if (v.has_media) {
        ImGui::Dummy(ImVec2(0, 4));
        preview_panel::draw_transport(v, intents, frame);
    }
    ops::apply_intents(app, intents, preview_panel::apply);
}

}  // namespace app::panels
