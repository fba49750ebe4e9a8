// The sizes of the next frame: the left panel's width range and its growth
// when its content overflows, and the central panel's feedback, which hands
// the height left free by its sections to the next frame and asks for
// another frame only while a figure still moves.
#pragma once

#include "app/state/layout_feedback.hpp"

namespace app::shell {

inline constexpr float left_panel_start_w = 220.0f;
inline constexpr float left_panel_default_w = 280.0f;
inline constexpr float left_panel_max_w = 380.0f;
inline constexpr float min_top_panel_h = 40.0f;
inline constexpr float min_bottom_panel_h = 20.0f;
inline constexpr float filmstrip_min_h = 46.0f;

struct WidthRange {
    float lower = 0;
    float upper = 0;
};

// At least the stored width, except that this bound never passes half the
// window (or 220 when half is less); up to 380.
WidthRange left_width_range(float stored_w, float window_w);

// The width to draw the panel at: the toolkit's own (none before the first
// frame: the default) kept inside the range.
float left_panel_width(const WidthRange& range, float own_w);

// Widens the stored width when the content overflowed the panel drawn at
// `drawn_w`; true when it grew (the next frame must come at once).
bool grow_left_panel(float& stored_w, float drawn_w, float overflow);

// The figures of the next frame from the height `room` left below the
// sections (negative when they overflow) and this frame's measurements,
// which are reset. True when another frame is needed. When the room offered
// to the picture falls short of its base height, the command editor is
// counted at its own rows only (the strip's reserve), so the editor's extra
// height goes before the picture's.
bool settle_layout(LayoutFeedback& layout, float room, float timeline_bar_h);

// Panel heights follow their content of the last frame, with a floor; true
// when the stored height moved by more than half a point.
bool follow_content_height(float& stored_h, float content_h, float floor_h);

}  // namespace app::shell
