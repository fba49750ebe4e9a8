// What Dear ImGui 1.86 lacks for direct manipulation: a sense area that reports drag
// start and stop with the press origin, wheel consumption so that no
// enclosing window scrolls, pointer cursors, and drawing layers clipped to a
// rectangle.
#pragma once

#include <optional>

#include "imgui.h"

namespace toolkit {

// What one interactive rectangle saw this frame.
struct Sense {
    bool hovered = false;
    bool clicked = false;         // primary release on the area without a drag
    bool double_clicked = false;
    bool right_clicked = false;   // secondary release on the area
    bool drag_started = false;    // the press moved past the drag threshold this frame
    bool dragged = false;         // a drag is under way (held past the threshold)
    bool drag_stopped = false;    // a drag ended this frame
    std::optional<ImVec2> press_origin;  // where the primary button went down, while held
    std::optional<ImVec2> pointer;       // the pointer when it is over the window
    ImVec2 pointer_delta{0, 0};          // this frame's pointer movement
    ImVec2 min{0, 0};
    ImVec2 max{0, 0};
};

// An invisible button over (at, at + size) that senses clicks and drags.
// Overlapping areas later in the frame may take the pointer.
Sense sense(const char* id, ImVec2 at, ImVec2 size);
// The same at the cursor, taking the space in the layout.
Sense sense_here(const char* id, ImVec2 size);

// The wheel over the last item is ours: ImGui does not scroll the enclosing
// window with it (from the next frame on), and this frame's wheel is zeroed.
void keep_wheel();

enum class Cursor { Arrow, Hand, Grab, Grabbing, ResizeHorizontal, ResizeVertical, ResizeNwSe, ResizeNeSw };
// Shows the cursor for this frame. ImGui 1.86 has no grab cursors: an open
// hand stands for grab and the all-directions arrow for grabbing.
void set_cursor(Cursor cursor);
ImGuiMouseCursor imgui_cursor(Cursor cursor);

// The current window's draw list with a clip rectangle pushed for the
// lifetime of the value.
class ClippedLayer {
public:
    ClippedLayer(ImDrawList* list, ImVec2 min, ImVec2 max);
    ~ClippedLayer();
    ClippedLayer(const ClippedLayer&) = delete;
    ClippedLayer& operator=(const ClippedLayer&) = delete;
    ImDrawList* operator->() const { return list_; }
    ImDrawList* get() const { return list_; }

private:
    ImDrawList* list_;
};

// A straight-alpha colour from 0-255 channels.
inline ImU32 rgba(int r, int g, int b, int a = 255) { return IM_COL32(r, g, b, a); }
// A colour the design gives premultiplied, as ImGui's straight alpha:
// each channel c * 255 / a (saturating); alpha 0 is transparent.
ImU32 from_premultiplied(int r, int g, int b, int a);

}  // namespace toolkit
