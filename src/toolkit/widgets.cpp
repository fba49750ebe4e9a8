/*
 * Turns ImGui's per-item state into drag, click and hover reports, and adds helpers for the wheel,
 * cursors, clipping and colours. sense and sense_here place an invisible button and then call
 * read_item, which asks about the last submitted item, so no other item may come between. The drag
 * flag lives in the window's state storage under the item's ID and carries over from frame to
 * frame.
 */
#include "toolkit/widgets.hpp"

#include <algorithm>

#include "imgui_internal.h"

namespace toolkit {

namespace {

Sense read_item(ImVec2 at, ImVec2 size) {
    const ImGuiIO& io = ImGui::GetIO();
    Sense s;
    s.min = at;
    s.max = ImVec2(at.x + size.x, at.y + size.y);
    s.hovered = ImGui::IsItemHovered();
    const bool active = ImGui::IsItemActive();
    const float threshold = io.MouseDragThreshold * io.MouseDragThreshold;
    // The largest squared distance since the press, so a drag stays a drag when the pointer
    // returns to its origin.
    const bool past = io.MouseDragMaxDistanceSqr[0] >= threshold;
    ImGuiStorage* storage = ImGui::GetStateStorage();
    const ImGuiID key = ImGui::GetItemID();
    bool* was_dragging = storage->GetBoolRef(key, false);
    // The secondary button can make the item active too, so the primary one is checked as well.
    if (active && io.MouseDown[0]) {
        s.press_origin = io.MouseClickedPos[0];
        if (past) {
            s.drag_started = !*was_dragging;
            s.dragged = true;
            *was_dragging = true;
        }
    } else if (*was_dragging) {
        s.drag_stopped = true;
        *was_dragging = false;
    }
    if (ImGui::IsMousePosValid()) s.pointer = io.MousePos;
    s.pointer_delta = io.MouseDelta;
    // A release after a drag is not a click.
    s.clicked = ImGui::IsItemDeactivated() && !s.drag_stopped && !past && ImGui::IsItemHovered() &&
                io.MouseReleased[0];
    // ImGui sets this on the second press, not on its release.
    s.double_clicked = s.hovered && io.MouseDoubleClicked[0];
    s.right_clicked = s.hovered && io.MouseReleased[1];
    return s;
}

}  // namespace

Sense sense(const char* id, ImVec2 at, ImVec2 size) {
    const ImVec2 back = ImGui::GetCursorScreenPos();
    ImGui::SetCursorScreenPos(at);
    // InvisibleButton asserts on a zero size, so each side is at least 1; the reported rectangle
    // keeps the size asked for.
    ImGui::InvisibleButton(id, ImVec2(std::max(size.x, 1.0f), std::max(size.y, 1.0f)),
                           ImGuiButtonFlags_MouseButtonLeft | ImGuiButtonFlags_MouseButtonRight);
    ImGui::SetItemAllowOverlap();
    Sense s = read_item(at, size);
    ImGui::SetCursorScreenPos(back);
    return s;
}

Sense sense_here(const char* id, ImVec2 size) {
    const ImVec2 at = ImGui::GetCursorScreenPos();
    ImGui::InvisibleButton(id, ImVec2(std::max(size.x, 1.0f), std::max(size.y, 1.0f)),
                           ImGuiButtonFlags_MouseButtonLeft | ImGuiButtonFlags_MouseButtonRight);
    ImGui::SetItemAllowOverlap();
    return read_item(at, size);
}

void keep_wheel() {
    ImGui::SetItemUsingMouseWheel();
    // Code that reads io.MouseWheel itself must do so before this call.
    if (ImGui::IsItemHovered()) {
        ImGuiIO& io = ImGui::GetIO();
        io.MouseWheel = 0;
        io.MouseWheelH = 0;
    }
}

ImGuiMouseCursor imgui_cursor(Cursor cursor) {
    switch (cursor) {
        case Cursor::Arrow: return ImGuiMouseCursor_Arrow;
        case Cursor::Hand: return ImGuiMouseCursor_Hand;
        case Cursor::Grab: return ImGuiMouseCursor_Hand;
        case Cursor::Grabbing: return ImGuiMouseCursor_ResizeAll;
        case Cursor::ResizeHorizontal: return ImGuiMouseCursor_ResizeEW;
        case Cursor::ResizeVertical: return ImGuiMouseCursor_ResizeNS;
        case Cursor::ResizeNwSe: return ImGuiMouseCursor_ResizeNWSE;
        case Cursor::ResizeNeSw: return ImGuiMouseCursor_ResizeNESW;
    }
    return ImGuiMouseCursor_Arrow;
}

void set_cursor(Cursor cursor) { ImGui::SetMouseCursor(imgui_cursor(cursor)); }

ClippedLayer::ClippedLayer(ImDrawList* list, ImVec2 min, ImVec2 max) : list_(list) {
    // True intersects the rectangle with the clip already in force, so a layer can't draw outside
    // its parent.
    list_->PushClipRect(min, max, true);
}

ClippedLayer::~ClippedLayer() { list_->PopClipRect(); }

ImU32 from_premultiplied(int r, int g, int b, int a) {
    if (a <= 0) return IM_COL32(0, 0, 0, 0);
    // For example, 64 at alpha 128 becomes 127, and 200 at alpha 100 would be 510 and is held at
    // 255.
    auto un = [a](int c) { return std::min(255, c * 255 / a); };
    return IM_COL32(un(r), un(g), un(b), std::min(a, 255));
}

}  // namespace toolkit
