/*
 * Works out panel sizes from what the last frame measured and tells the caller when a change calls
 * for another frame. settle_layout uses up the measurements in LayoutFeedback and resets them, so
 * drawing must fill them in again before the next call. Differences of up to half a unit are
 * ignored.
 */
#include "app/shell/layout.hpp"

#include <algorithm>
#include <cmath>

namespace app::shell {

namespace {

// The negated comparison makes NaN count as moved.
bool moved(float a, float b) { return !(std::fabs(a - b) <= 0.5f); }

}  // namespace

WidthRange left_width_range(float stored_w, float window_w) {
    const float lower = std::fmin(stored_w, std::fmax(window_w * 0.5f, left_panel_start_w));
    // Raised to the lower bound if need be, so the range is never inverted.
    return {lower, std::fmax(lower, left_panel_max_w)};
}

float left_panel_width(const WidthRange& range, float own_w) {
    const float w = std::isfinite(own_w) && own_w > 0 ? own_w : left_panel_default_w;
    return std::fmin(std::fmax(w, range.lower), range.upper);
}

bool grow_left_panel(float& stored_w, float drawn_w, float overflow) {
    const float needed = std::ceil(drawn_w + overflow);
    if (overflow > 0.5f && needed > stored_w + 0.5f) {
        stored_w = needed;
        return true;
    }
    return false;
}

bool settle_layout(LayoutFeedback& layout, float room, float timeline_bar_h) {
    bool repaint = false;
    // Adds back what the rows took, giving the whole height to share out. With 400 in all, a bar
    // of 150, a base of 200 and reserves of 50 and 90, the picture first gets 160, then 200 with
    // the smaller reserve.
    float v = room + layout.preview_row_h + layout.editor_growth;
    float a = 0;
    if (layout.filmstrip_h) {
        const float f = *layout.filmstrip_h;
        v += f;
        layout.bar_room = v - layout.preview_base_h - layout.editor_reserve[0];
        // fmin: a NaN room leaves the chosen height.
        a = std::fmax(std::fmin(timeline_bar_h, layout.bar_room), filmstrip_min_h);
        if (moved(a, f)) repaint = true;
    }
    float w = v - a - layout.editor_reserve[1];
    // Short of the picture's base height, the editor keeps only its own
    // rows, then the picture gives up height (the panel scrolls past that).
    if (w < layout.preview_base_h) w = std::fmin(layout.preview_base_h, v - a - layout.editor_reserve[0]);
    if (moved(v, layout.spare_h) || moved(w, layout.preview_room)) repaint = true;
    layout.measured = true;
    layout.spare_h = v;
    layout.preview_room = w;
    layout.preview_row_h = 0;
    layout.editor_growth = 0;
    layout.preview_base_h = 0;
    layout.editor_reserve = {0, 0};
    layout.filmstrip_h.reset();
    return repaint;
}

bool follow_content_height(float& stored_h, float content_h, float floor_h) {
    // A non-finite height counts as 0 and ends at the floor.
    const float h = std::fmax(std::isfinite(content_h) ? content_h : 0.0f, floor_h);
    if (!moved(h, stored_h)) return false;
    stored_h = h;
    return true;
}

}  // namespace app::shell
