// Measurements the central panel's sections hand to the next frame.
#pragma once

#include <array>
#include <limits>
#include <optional>

namespace app {

struct LayoutFeedback {
    float left_panel_w = 220;
    std::optional<float> bar_drag_start;  // strip height when its grip drag began
    std::optional<float> filmstrip_h;     // drawn this frame; taken by the central panel
    bool measured = false;  // the figures below come from a frame drawn
    float bar_room = std::numeric_limits<float>::infinity();
    float spare_h = 0;
    float preview_room = 0;
    float preview_row_h = 0;
    float preview_base_h = 0;
    float editor_growth = 0;
    std::array<float, 2> editor_reserve{0, 0};  // left to the command section by the strip and the preview
    // The emulated panels: top and bottom heights of the last frame's
    // content, the left panel's width as the user dragged it (none before
    // the first frame) and whether a drag of its edge began last frame.
    float top_h = 40;
    float bottom_h = 20;
    std::optional<float> left_own_w;
    bool left_drag_started = false;
    float left_grab_offset = 0;  // the edge less the pointer where the grip was pressed
    float left_overflow = 0;  // how much wider the left panel's settings were than the panel
};

}  // namespace app
