// The main window's panels, emulated on ImGui windows cut from what is left
// of the screen: top, bottom, left side (with its resize grip), then the
// central panel with its four framed sections and the layout feedback.
#include <cmath>

#include "app/panels/sections.hpp"
#include "app/shell/layout.hpp"
#include "app/shell/update.hpp"
#include "imgui.h"
#include "imgui_internal.h"

namespace app::shell {

namespace {

constexpr ImGuiWindowFlags panel_flags = ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove |
                                         ImGuiWindowFlags_NoSavedSettings |
                                         ImGuiWindowFlags_NoBringToFrontOnFocus;
constexpr float grip_w = 8.0f;
constexpr float group_margin = 8.0f;

void repaint(const VideoEditorApp& app) {
    if (app.ctx) app.ctx->request_repaint();
}

// How far the window's content reached past its right content edge.
float horizontal_overflow() {
    const ImGuiWindow* window = ImGui::GetCurrentWindow();
    const float right = window->Pos.x + window->Size.x - window->WindowPadding.x;
    return std::fmax(window->DC.CursorMaxPos.x - right, 0.0f);
}

// The height the content used, padding included.
float content_height() {
    const ImGuiWindow* window = ImGui::GetCurrentWindow();
    return window->DC.CursorMaxPos.y - window->Pos.y + window->WindowPadding.y;
}

void separator_line(float x0, float x1, float y) {
    ImGui::GetWindowDrawList()->AddLine(ImVec2(x0, y), ImVec2(x1, y), ImGui::GetColorU32(ImGuiCol_Separator));
}

// A framed group: 8-point margins inside an outline drawn from the group's
// rectangle, as wide as the panel.
template <class Body>
void framed_group(const char* id, Body&& body) {
    ImGui::PushID(id);
    const float left = ImGui::GetCursorScreenPos().x;
    const float right = left + ImGui::GetContentRegionAvail().x;
    ImGui::BeginGroup();
    ImGui::Dummy(ImVec2(0, group_margin - ImGui::GetStyle().ItemSpacing.y));
    ImGui::Indent(group_margin);
    // The body's right edge comes in by the margin too, so that widgets it
    // aligns to the right stay inside the outline.
    ImGuiWindow* window = ImGui::GetCurrentWindow();
    const float work_right = window->WorkRect.Max.x, content_right = window->ContentRegionRect.Max.x;
    window->WorkRect.Max.x -= group_margin;
    window->ContentRegionRect.Max.x -= group_margin;
    ImGui::PushItemWidth(-FLT_MIN);
    body();
    ImGui::PopItemWidth();
    window->WorkRect.Max.x = work_right;
    window->ContentRegionRect.Max.x = content_right;
    ImGui::Unindent(group_margin);
    ImGui::Dummy(ImVec2(right - left, group_margin - ImGui::GetStyle().ItemSpacing.y));
    ImGui::EndGroup();
    const ImVec2 min = ImGui::GetItemRectMin();
    const ImVec2 max = ImGui::GetItemRectMax();
    ImGui::GetWindowDrawList()->AddRect(min, ImVec2(std::fmax(max.x, right), max.y),
                                        ImGui::GetColorU32(ImGuiCol_Border), ImGui::GetStyle().FrameRounding + 4);
    ImGui::PopID();
}

void vertical_space(float h) { ImGui::SetCursorPosY(ImGui::GetCursorPosY() + h); }

void top_panel(VideoEditorApp& app, toolkit::Frame& frame, const ImVec2& screen) {
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(ImVec2(screen.x, app.layout.top_h));
    if (ImGui::Begin("##top_panel", nullptr, panel_flags | ImGuiWindowFlags_NoScrollbar)) {
        panels::toolbar::show(app, frame);
        const float used = content_height();
        separator_line(0, screen.x, app.layout.top_h - 1);
        if (follow_content_height(app.layout.top_h, used, min_top_panel_h)) repaint(app);
    }
    ImGui::End();
}

void bottom_panel(VideoEditorApp& app, toolkit::Frame& frame, const ImVec2& screen) {
    const float h = app.layout.bottom_h;
    ImGui::SetNextWindowPos(ImVec2(0, screen.y - h));
    ImGui::SetNextWindowSize(ImVec2(screen.x, h));
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(8, 2));
    if (ImGui::Begin("##bottom_panel", nullptr, panel_flags | ImGuiWindowFlags_NoScrollbar)) {
        separator_line(0, screen.x, screen.y - h);
        panels::bottom_bar::show(app, frame);
        if (follow_content_height(app.layout.bottom_h, content_height(), min_bottom_panel_h)) repaint(app);
    }
    ImGui::End();
    ImGui::PopStyleVar();
}

void left_side_panel(VideoEditorApp& app, toolkit::Frame& frame, const ImVec2& screen) {
    LayoutFeedback& layout = app.layout;
    if (layout.left_drag_started) {
        app.layout.left_panel_w = left_panel_start_w;
        layout.left_drag_started = false;
    }
    const WidthRange range = left_width_range(layout.left_panel_w, screen.x);
    const float w = left_panel_width(range, layout.left_own_w.value_or(0));
    const float top = layout.top_h;
    const float h = std::fmax(screen.y - top - layout.bottom_h, 1.0f);
    ImGui::SetNextWindowPos(ImVec2(0, top));
    ImGui::SetNextWindowSize(ImVec2(w, h));
    // The settings scroll in a child of their own; the grip reaches the
    // window's bottom edge, past its padding, so the wheel must not scroll
    // the window itself.
    ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0.0f);
    const bool shown = ImGui::Begin("##left_panel", nullptr, panel_flags | ImGuiWindowFlags_NoScrollWithMouse);
    ImGui::PopStyleVar();
    if (shown) {
        ImGui::PushClipRect(ImVec2(0, top), ImVec2(w - grip_w, top + h), true);
        panels::left_panel(app, frame);
        ImGui::PopClipRect();
        const float overflow = std::fmax(horizontal_overflow(), layout.left_overflow);
        layout.left_overflow = 0;
        // The grip covers the panel's edge line and answers all over it: the
        // window's own clip stops short of its padding.
        const float grip_x = w - grip_w;
        ImGui::PushClipRect(ImVec2(grip_x, top), ImVec2(w, top + h), false);
        ImGui::SetCursorScreenPos(ImVec2(grip_x, top));
        ImGui::InvisibleButton("__resize", ImVec2(grip_w, h));
        const bool hovered = ImGui::IsItemHovered() || ImGui::IsItemActive();
        if (hovered) ImGui::SetMouseCursor(ImGuiMouseCursor_ResizeEW);
        if (ImGui::IsItemActivated()) {
            layout.left_drag_started = true;
            layout.left_grab_offset = w - ImGui::GetIO().MousePos.x;
        }
        if (ImGui::IsItemActive()) {
            // The edge keeps its distance from the pointer where it was taken.
            const float dragged = ImGui::GetIO().MousePos.x + layout.left_grab_offset;
            if (std::isfinite(dragged) && std::fabs(dragged - w) > 0.5f) {
                layout.left_own_w = std::fmin(std::fmax(dragged, range.lower), range.upper);
                repaint(app);
            }
        }
        ImDrawList* list = ImGui::GetWindowDrawList();
        if (hovered) list->AddRectFilled(ImVec2(grip_x, top), ImVec2(w, top + h), ImGui::GetColorU32(ImGuiCol_SeparatorHovered, 0.35f));
        list->AddLine(ImVec2(w - 1, top), ImVec2(w - 1, top + h),
                      ImGui::GetColorU32(hovered ? ImGuiCol_SeparatorActive : ImGuiCol_Border), hovered ? 2.0f : 1.0f);
        ImGui::PopClipRect();
        if (!layout.left_own_w) layout.left_own_w = w;
        if (grow_left_panel(layout.left_panel_w, w, overflow)) repaint(app);
        if (layout.left_drag_started) repaint(app);
    }
    ImGui::End();
}

void central_panel(VideoEditorApp& app, toolkit::Frame& frame, const ImVec2& screen) {
    const float left = left_panel_width(left_width_range(app.layout.left_panel_w, screen.x),
                                        app.layout.left_own_w.value_or(0));
    const float top = app.layout.top_h;
    ImGui::SetNextWindowPos(ImVec2(left, top));
    ImGui::SetNextWindowSize(ImVec2(std::fmax(screen.x - left, 1.0f), std::fmax(screen.y - top - app.layout.bottom_h, 1.0f)));
    // When the sections overflow even with the picture at its least, the
    // panel scrolls, with a scrollbar; the timeline and the picture keep the
    // wheel for themselves.
    // The left panel's edge is the one line its grip draws: no window border
    // beside it that would not answer a press.
    ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0.0f);
    const bool shown = ImGui::Begin("##central_panel", nullptr, panel_flags & ~ImGuiWindowFlags_NoScrollbar);
    ImGui::PopStyleVar();
    if (shown) {
        const float bottom = ImGui::GetCursorScreenPos().y + ImGui::GetContentRegionAvail().y;
        vertical_space(4);
        framed_group("preview", [&] { panels::preview_section(app, frame); });
        vertical_space(6);
        framed_group("timeline", [&] { panels::timeline_section(app, frame); });
        vertical_space(6);
        framed_group("command", [&] { panels::command_editor_section(app, frame); });
        vertical_space(6);
        framed_group("queue", [&] { panels::queue_section(app, frame); });
        const float room = bottom - ImGui::GetCursorScreenPos().y;
        if (settle_layout(app.layout, room, app.prefs.timeline_bar_h)) repaint(app);
    }
    ImGui::End();
}

}  // namespace

void draw_panels(VideoEditorApp& app, toolkit::Frame& frame) {
    const ImVec2 screen = ImGui::GetIO().DisplaySize;
    top_panel(app, frame, screen);
    bottom_panel(app, frame, screen);
    left_side_panel(app, frame, screen);
    central_panel(app, frame, screen);
}

}  // namespace app::shell
