/*
 * Paints the timeline section from a View snapshot and collects what the user did as a list of
 * intents, leaving the app's state to be changed afterwards. timeline_section takes the view, lets
 * draw finish, then hands the whole list to apply, so what is painted is the state from before
 * this frame's input. The order of the list matters: the strip reports its height first, then zoom
 * and pan, then the playhead follow, then press, drag, release and hover. Pictures is the one path
 * from the drawing to the thumbnail cache, because which tiles are needed depends on the width
 * measured here.
 */
#include <algorithm>
#include <cmath>

#include "base/time_code.hpp"
#include "app/ops/edit.hpp"
#include "app/panels/sections.hpp"
#include "app/panels/timeline.hpp"
#include "app/ui/align_draw.hpp"
#include "app/ui/colours_draw.hpp"
#include "imgui.h"
#include "toolkit/text_field.hpp"
#include "toolkit/widgets.hpp"

namespace app::panels {

namespace timeline {

namespace {

// Text as it stands, never read as a format.
void coloured(ui::Rgba colour, const char* text) {
    ImGui::PushStyleColor(ImGuiCol_Text, ui::u32(colour));
    ImGui::TextUnformatted(text);
    ImGui::PopStyleColor();
}

const ImU32 selection = ui::u32(ui::selection_blue);
const ImU32 playhead_colour = ui::u32(ui::playhead_yellow);

// Refers to the item submitted just before the call, so it must follow that item directly. The
// flag lets a disabled Fit button still explain itself, and the "%s" keeps a percent sign in the
// text from being read as a format.
void hover_text(const char* text) {
    if (ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled)) ImGui::SetTooltip("%s", text);
}

// Here y is the middle of the bar and h its height. The line reaches 18 pixels above the bar and 4
// below: with y 100 and h 46 it runs from 59 to 127. The wider dark line goes down first and
// outlines the coloured one over bright frames.
void draw_marker(ImDrawList* dl, ImFont* font, float x, float y, float h, ImU32 colour, const char* label) {
    const float top = y - h / 2 - 18, bottom = y + h / 2 + 4;
    dl->AddLine({x, top}, {x, bottom}, IM_COL32(0, 0, 0, 140), 4);
    dl->AddLine({x, top}, {x, bottom}, colour, 2);
    dl->AddQuadFilled({x, y - 7}, {x + 7, y}, {x, y + 7}, {x - 7, y}, colour);
    const ImVec2 ts = font->CalcTextSizeA(10, FLT_MAX, 0, label);
    dl->AddText(font, 10, {x - ts.x / 2, top - 1 - ts.y}, colour, label);
}

// The header row; check box changes and Fit.
void header(const View& v, std::vector<Intent>& out, toolkit::Frame& frame) {
    ImGui::PushFont(frame.font(toolkit::TextStyle::Heading));
    ImGui::TextUnformatted("Timeline");
    ImGui::PopFont();
    if (v.has_media && v.duration > 0) {
        ImGui::SameLine(0, 8);
        ImGui::BeginDisabled(!v.zoomed);
        if (ImGui::SmallButton("Fit")) out.push_back(Fit{});
        ImGui::EndDisabled();
        hover_text("Zoom back out to the whole file");
        ImGui::SameLine();
        ImGui::PushStyleColor(ImGuiCol_Text, ui::u32(ui::caption_grey));
        ImGui::TextUnformatted(v.zoom_text.c_str());
        ImGui::PopStyleColor();
        hover_text("Scroll over the timeline to zoom in on the cursor.\nShift+scroll (or swipe sideways) to pan, or drag "
                   "the strip under the bar.");
    }
    // Adds up the width of both check boxes with their labels and the gap between them, so that
    // the pair can end at the window's right edge. A changed label must be changed in this sum
    // too.
    const float box = ImGui::GetFrameHeight() + ImGui::GetStyle().ItemInnerSpacing.x;
    const float total = box * 2 + ImGui::CalcTextSize("Frame preview").x + ImGui::CalcTextSize("Filmstrip").x +
                        ImGui::GetStyle().ItemSpacing.x;
    ui::same_line_at(ImGui::GetWindowContentRegionMax().x - total);
    // The view is const, so the check box toggles a copy and the new value travels as an intent.
    bool film = v.show_filmstrip;
    if (ImGui::Checkbox("Filmstrip", &film)) out.push_back(ShowFilmstrip{film});
    hover_text("Draw sampled frames inside the scrub bar");
    ImGui::SameLine();
    bool hover = v.show_hover_preview;
    if (ImGui::Checkbox("Frame preview", &hover)) out.push_back(ShowHoverPreview{hover});
    hover_text("Pop up the frame under the cursor while scrubbing");
}

// The strip's resize grip.
void grip(const View& v, std::vector<Intent>& out) {
    ImGui::Dummy(ImVec2(0, 2));
    const float w = ImGui::GetContentRegionAvail().x;
    const toolkit::Sense s = toolkit::sense_here("tl_grip", ImVec2(w, 10));
    if (s.drag_started) out.push_back(GripStart{});
    // This is the whole distance from the press, not the step since the last frame: pressed at y
    // 200 with the pointer now at 230, it sends 30. A skipped frame therefore loses nothing.
    if (s.dragged && s.press_origin && s.pointer) out.push_back(GripDrag{s.pointer->y - s.press_origin->y});
    // Derived from the view's held flag rather than from a release event, so a grip that is held
    // but no longer dragged is ended on the next frame drawn, however the drag stopped.
    if (!s.dragged && v.grip_held) out.push_back(GripEnd{});
    if (s.double_clicked) out.push_back(GripReset{});
    if (s.dragged || s.hovered) toolkit::set_cursor(toolkit::Cursor::ResizeVertical);
    if (s.hovered)
        ImGui::SetTooltip("%s", "Drag to resize the filmstrip, up to 3x or as far as the window has room. Double-click "
                                "to reset.");
    ImDrawList* dl = ImGui::GetWindowDrawList();
    const ImU32 lines = s.dragged ? IM_COL32(190, 190, 190, 255) : IM_COL32(110, 110, 110, 255);
    if (s.dragged) dl->AddRectFilled(s.min, s.max, IM_COL32(45, 45, 45, 255), 3);
    const float cx = (s.min.x + s.max.x) / 2, cy = (s.min.y + s.max.y) / 2;
    for (float dy : {-2.5f, 0.0f, 2.5f}) dl->AddLine({cx - 14, cy + dy}, {cx + 14, cy + dy}, lines, 1);
}

// Each path through draw ends up sending either the grip's intents or GripGone, so a held grip
// can't outlive the strip it belongs to.
void grip_or_none(const View& v, std::vector<Intent>& out) {
    if (v.show_filmstrip) grip(v, out);
    else out.push_back(GripGone{});
}

// A time field; its text when typed, and whether typing ended.
bool time_field(const char* id, const std::string& shown, std::vector<Intent>& out, bool in,
                toolkit::Frame& frame) {
    ImGui::PushFont(frame.font(toolkit::TextStyle::Monospace));
    ImGui::SetNextItemWidth(130);
    // The field edits a copy, and the typed text comes back through the view once the intent has
    // been applied.
    std::string text = shown;
    if (toolkit::text_field(id, text)) {
        if (in) out.push_back(TypeIn{text});
        else out.push_back(TypeOut{text});
    }
    // Both tests ask about the last item, so they belong right behind the field. Typing ends when
    // the field loses focus, or when Enter is pressed on a frame that also edited the text.
    const bool done = ImGui::IsItemDeactivated() ||
                      (ImGui::IsItemEdited() && ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Enter)));
    ImGui::PopFont();
    return done;
}

// The strip with its ruler, markers, overview and frame pop-up.
void strip(const View& v, Pictures& pictures, std::vector<Intent>& out, toolkit::Frame& frame) {
    const double D = v.duration;
    // Goes out before any other intent of the strip, so that those after it are applied with the
    // height used for this layout already known.
    out.push_back(Laid{v.strip});
    const ImVec2 at = ImGui::GetCursorScreenPos();
    const float W = ImGui::GetContentRegionAvail().x;
    // The 46 pixels beyond the strip's own height make room for the ruler above the bar and the
    // overview below it.
    const toolkit::Sense area = toolkit::sense_here("timeline", ImVec2(W, v.strip + 46));
    toolkit::keep_wheel();
    const TimelineView& window = v.window;
    // The width is held to at least 1 because the geometry and the pixel-to-time sums divide by
    // it, and a collapsed window can leave no room at all.
    const layout::Geometry g{at.x, at.y, std::max(W, 1.0f), v.strip, window};
    // The small tolerance keeps rounding from counting as zoom: for a 100 s file, a window of
    // 99.995 s is still the whole file, one of 99.9 s is not.
    const bool zoomed = 0.9999 * D > window.span;
    std::optional<toolkit::Sense> over;
    if (zoomed) {
        // This area lies on top of the one sensed above, so the pointer can count for both. That
        // is why presses, clicks and hovering are tested against in_overview further down.
        over = toolkit::sense("tl_overview", {g.left, g.overview_top()}, {W, g.overview_bottom() - g.overview_top()});
        toolkit::keep_wheel();
    }
    auto& input = frame.input();
    const bool over_any = area.hovered || (over && over->hovered);
    // Wheel zoom and sideways pan.
    if (over_any && area.pointer) {
        // The exponential makes scroll steps multiply: two steps of 75 zoom exactly as far as one
        // of 150, about 2.72 times, and scrolling back undoes them. A pinch factor of 1 changes
        // nothing.
        const double factor = std::exp(input.scroll.y / 150.0) * input.zoom;
        // The anchor is the time under the pointer, measured with the window as it was before this
        // zoom.
        if (std::fabs(factor - 1) > 1e-6) out.push_back(Zoom{g.t_of(area.pointer->x), factor});
        if (input.scroll.x != 0)
            out.push_back(Pan{-static_cast<double>(input.scroll.x) / std::max(W, 1.0f) * window.span});
        if (input.scroll.x != 0 || input.scroll.y != 0 || input.zoom != 1) input.consume_scroll();
    }
    // Overview.
    if (over) {
        if (over->clicked || over->drag_started) {
            // A drag is recognised only after the pointer has moved, so the place of the press is
            // preferred to where the pointer is now.
            const float x = over->press_origin ? over->press_origin->x : over->pointer.value_or(ImVec2{}).x;
            // The overview spans the whole file: 250 pixels into a width of 1000 is 25 s of a 100
            // s file.
            out.push_back(OverviewPress{(x - g.left) / std::max(W, 1.0f) * std::max(D, 1e-6)});
        }
        if (over->dragged) {
            // Scaled by the duration, unlike the wheel pan above, which uses the window's span. In
            // a 600 s file, 10 of 1000 pixels move the window 6 s, so its box keeps up with the
            // pointer.
            out.push_back(Pan{over->pointer_delta.x / std::max(W, 1.0f) * D});
            toolkit::set_cursor(toolkit::Cursor::Grabbing);
        } else if (over->hovered) {
            toolkit::set_cursor(toolkit::Cursor::Grab);
        }
    }
    // Sent on each frame that draws the strip, with false when there is no overview.
    out.push_back(FollowPlayhead{over && over->dragged});
    // Press, click, drag, release.
    const bool in_overview = over && area.pointer && area.pointer->y >= g.overview_top();
    if (area.drag_started && !in_overview) {
        const float x = area.press_origin ? area.press_origin->x : area.pointer.value_or(ImVec2{}).x;
        // The geometry goes along because apply has no other way to turn this pixel into a time.
        out.push_back(Press{x, g});
    }
    if (area.clicked && !in_overview) out.push_back(ClickSeek{area.pointer.value_or(ImVec2{}).x, g});
    // Apply knows which marker this frame's press took.
    if (area.dragged && area.pointer)
        out.push_back(DragTo{area.pointer->x, g, static_cast<double>(ImGui::GetIO().DeltaTime)});
    // Follows DragTo, so the last pointer position still counts before the marker is let go.
    if (area.drag_stopped) out.push_back(Release{});
    // Hover.
    std::optional<float> pointer_x;
    if (area.hovered && area.pointer && !in_overview) pointer_x = area.pointer->x;
    // Sent with no position as well, since that is how a hover that has ended becomes known.
    out.push_back(Hover{pointer_x, g});
    std::optional<float> hover_x;  // the line and the pop-up, while no marker is held
    // Reads the state from before this frame's intents, so on the frame of a press the hover line
    // can still show.
    if (v.dragging == ScrubTarget::Hover) hover_x = pointer_x;
    // Thumbnail level.
    const std::uint8_t level =
        layout::thumb_level(v.thumb_aspect, v.strip, window.span, W, v.thumbs_duration, v.max_level);
    out.push_back(ThumbLevel{level});

    // Painting.
    ImDrawList* dl = ImGui::GetWindowDrawList();
    ImFont* font = ImGui::GetFont();
    const double P = v.playhead;
    const float x_in = g.x_of(v.in_secs), x_out = g.x_of(v.out_secs), x_play = g.x_of(P);
    {
        // When zoomed in, markers, tiles and the selection can lie far outside the window; the
        // clip keeps them from painting over the rest of the section.
        toolkit::ClippedLayer layer(dl, {g.left, g.top}, {g.right(), g.bottom()});
        dl->AddRectFilled({g.left, g.top}, {g.right(), g.bottom()}, IM_COL32(28, 28, 28, 255), 6);
        dl->AddRectFilled({g.left, g.bar_top()}, {g.right(), g.bar_bottom()}, IM_COL32(55, 55, 55, 255),
                          v.show_filmstrip ? 0 : 3);
        std::pair<std::uint64_t, std::uint64_t> ready{0, 0};
        if (!v.show_filmstrip) {
            dl->AddRectFilled({x_in, g.bar_top()}, {x_out, g.bar_bottom()}, selection);
        } else {
            const layout::TileRange range = layout::tile_range(level, v.thumbs_duration, window);
            // The width a picture takes at its own proportions in a bar of this height, never
            // under 8 pixels so that the cell count stays bounded.
            const float tile_w = std::max(v.thumb_aspect * v.strip, 8.0f);
            if (range.length > 0) {
                // The range includes its last tile. A length of zero means there are no tiles to
                // place.
                for (std::uint32_t i = range.first; i <= range.last; ++i) {
                    const ports::TextureHandle tex = pictures.tile(i, level);
                    // A tile that isn't ready leaves the grey bar showing, and the request below
                    // asks for it.
                    if (!tex) continue;
                    // The last tile may reach past the end of the file, so its end is held to the
                    // duration.
                    const double t0 = i * range.length, t1 = std::min((i + 1) * range.length, D);
                    const float a = g.x_of(t0), b = g.x_of(t1);
                    if (b - a < 0.5f) continue;
                    // A tile wider than one picture repeats it rather than stretching it. With 250
                    // pixels and a tile_w of 80 that gives 4 cells of 62.5 pixels.
                    const int cells = std::max(static_cast<int>(std::ceil((b - a) / tile_w)), 1);
                    const float cw = (b - a) / static_cast<float>(cells);
                    // The share of the picture's width a cell can show. In that example it is
                    // about 0.78, so the cell shows from 0.11 to 0.89 of the picture, cropped
                    // equally on both sides.
                    const float k = std::min(1.0f, cw / tile_w);
                    for (int c = 0; c < cells; ++c) {
                        const float c0 = a + cw * static_cast<float>(c), c1 = c0 + cw;
                        // Zoomed in, one tile may have many cells outside the bar, and these are
                        // skipped.
                        if (c1 < g.left || c0 > g.right()) continue;
                        dl->AddImage(reinterpret_cast<ImTextureID>(tex->id()), {c0, g.bar_top()}, {c1, g.bar_bottom()},
                                     {0.5f - k / 2, 0}, {0.5f + k / 2, 1});
                    }
                }
                ready = pictures.request(level, range.first, range.last);
            }
            // Over the filmstrip the selection is shown by darkening what lies outside it, as a
            // solid fill would hide the frames.
            if (x_in > g.left) dl->AddRectFilled({g.left, g.bar_top()}, {x_in, g.bar_bottom()}, IM_COL32(0, 0, 0, 150));
            if (x_out < g.right())
                dl->AddRectFilled({x_out, g.bar_top()}, {g.right(), g.bar_bottom()}, IM_COL32(0, 0, 0, 150));
            dl->AddRect({x_in, g.bar_top()}, {x_out, g.bar_bottom()}, selection, 0, 0, 1.5f);
            dl->AddRectFilled({x_in, g.bar_bottom() - 3}, {x_out, g.bar_bottom()}, selection);
        }
        for (const layout::Tick& t : layout::ruler_ticks(g)) {
            dl->AddLine({t.x, g.bar_top() - 4}, {t.x, g.bar_top()}, IM_COL32(80, 80, 80, 255), 1);
            if (!t.labelled) continue;
            const std::string s = time_code::format_duration(t.t);
            const ImVec2 ts = font->CalcTextSizeA(9, FLT_MAX, 0, s.c_str());
            dl->AddText(font, 9, {t.x - ts.x / 2, g.bar_top() - 14 - ts.y}, ui::u32(ui::ruler_grey), s.c_str());
        }
        for (float x : layout::frame_ticks(g, v.fps))
            dl->AddLine({x, g.bar_top() - 2}, {x, g.bar_top()}, IM_COL32(65, 65, 65, 255), 1);
        // The window's two ends carry their own times, which is why ruler_ticks leaves labels near
        // the edges off.
        const std::string left = time_code::format_duration(window.start);
        const std::string right = time_code::format_duration(window.start + window.span);
        const ImVec2 ls = font->CalcTextSizeA(9, FLT_MAX, 0, left.c_str());
        const ImVec2 rs = font->CalcTextSizeA(9, FLT_MAX, 0, right.c_str());
        dl->AddText(font, 9, {g.left + 2, g.bar_top() - 14 - ls.y}, ui::u32(ui::ruler_grey), left.c_str());
        dl->AddText(font, 9, {g.right() - 2 - rs.x, g.bar_top() - 14 - rs.y}, ui::u32(ui::ruler_grey), right.c_str());
        if (hover_x) dl->AddLine({*hover_x, g.bar_top()}, {*hover_x, g.bar_bottom()}, IM_COL32(255, 255, 255, 130), 1);
        const float mid = g.bar_top() + v.strip / 2;
        draw_marker(dl, font, x_in, mid, v.strip, ui::u32(ui::green), "IN");
        draw_marker(dl, font, x_out, mid, v.strip, ui::u32(ui::red), "OUT");
        // Painted after IN and OUT, so the playhead stays visible where they coincide.
        dl->AddLine({x_play, g.top + 2}, {x_play, g.bar_bottom() + 2}, IM_COL32(0, 0, 0, 150), 4);
        dl->AddLine({x_play, g.top + 2}, {x_play, g.bar_bottom() + 2}, playhead_colour, 2);
        dl->AddTriangleFilled({x_play - 6, g.top + 2}, {x_play + 6, g.top + 2}, {x_play, g.top + 12}, playhead_colour);
        if (over) {
            const float o0 = g.overview_top(), o1 = g.overview_bottom();
            const double od = std::max(D, 1e-6);
            // Maps over the whole file, where g.x_of maps over the window.
            auto ox = [&](double t) { return g.left + static_cast<float>(t / od) * W; };
            dl->AddRectFilled({g.left, o0}, {g.right(), o1}, IM_COL32(40, 40, 40, 255), 2);
            dl->AddRectFilled({ox(v.in_secs), o0}, {ox(v.out_secs), o1}, toolkit::from_premultiplied(33, 72, 126, 153));
            const bool hot = over->hovered || over->dragged;
            float b0 = ox(window.start), b1 = ox(window.start + window.span);
            // Keeps the box visible at deep zoom: a 60 s window of a 10 hour file would be under 2
            // pixels wide at a width of 1000.
            if (b1 - b0 < 4) b1 = b0 + 4;
            dl->AddRectFilled({b0, o0}, {b1, o1}, hot ? toolkit::from_premultiplied(143, 143, 143, 70)
                                                      : toolkit::from_premultiplied(110, 110, 110, 40), 2);
            dl->AddRect({b0, o0}, {b1, o1}, hot ? toolkit::from_premultiplied(234, 234, 234, 210)
                                                : toolkit::from_premultiplied(196, 196, 196, 140), 2, 0, 1);
            dl->AddLine({ox(P), o0}, {ox(P), o1}, playhead_colour, 1.5f);
        }
        // A thin line along the bottom shows loading: 3 of 12 tiles ready fill a quarter of the
        // width. It goes away once all are ready.
        if (v.show_filmstrip && v.thumbs_in_flight && ready.second > 0 && ready.first < ready.second) {
            const float f = static_cast<float>(ready.first) / static_cast<float>(ready.second);
            dl->AddLine({g.left, g.bottom() - 1}, {g.left + f * W, g.bottom() - 1}, IM_COL32(70, 110, 165, 255), 2);
        }
    }

    // The frame pop-up.
    if (!v.show_hover_preview) return;
    std::optional<double> shown;
    float x = 0;
    // A held marker decides the time and the place of the pop-up; the pointer does so only when
    // none is held.
    switch (v.dragging) {
        case ScrubTarget::In: shown = v.in_secs; x = x_in; break;
        case ScrubTarget::Out: shown = v.out_secs; x = x_out; break;
        case ScrubTarget::Playhead: shown = P; x = x_play; break;
        case ScrubTarget::Hover:
            // The time under the pointer, as this frame measures it.
            if (hover_x) { shown = std::clamp(g.t_of(*hover_x), 0.0, D); x = *hover_x; }
            break;
    }
    // A held marker can be outside a zoomed window, so the pop-up stops at the bar's edge while
    // its time stays the marker's.
    if (v.dragging != ScrubTarget::Hover) x = std::clamp(x, g.left, g.right());
    if (!shown) return;
    const layout::Popup pop = layout::popup_at(x, g, v.thumb_aspect);
    const PopupPicture pic = pictures.popup(*shown, level);
    // Position and style apply to the window opened next, so they have to be set before
    // BeginTooltip.
    ImGui::SetNextWindowPos({pop.x, pop.y});
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, {6, 6});
    ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, 6);
    ImGui::PushStyleColor(ImGuiCol_PopupBg, IM_COL32(16, 16, 16, 255));
    ImGui::PushStyleColor(ImGuiCol_Border, IM_COL32(70, 70, 70, 255));
    ImGui::BeginTooltip();
    if (pic.texture) {
        ImGui::Image(reinterpret_cast<ImTextureID>(pic.texture->id()), {layout::popup_w, pop.picture_h});
    } else {
        // The empty frame takes the same space as the picture, so the pop-up doesn't change size
        // when the picture arrives.
        const ImVec2 p = ImGui::GetCursorScreenPos();
        ImGui::GetWindowDrawList()->AddRectFilled(p, {p.x + layout::popup_w, p.y + pop.picture_h},
                                                  IM_COL32(30, 30, 30, 255), 3);
        ImGui::Dummy({layout::popup_w, pop.picture_h});
    }
    ImGui::PushFont(frame.font(toolkit::TextStyle::Monospace));
    // The colour tells the frame of exactly this time from a nearby thumbnail standing in for it.
    ImGui::PushStyleColor(ImGuiCol_Text, ui::u32(pic.exact ? ui::exact_grey : ui::caption_grey));
    ImGui::TextUnformatted(time_code::format_duration(*shown).c_str());
    ImGui::PopStyleColor();
    ImGui::PopFont();
    ImGui::EndTooltip();
    // The counts must match the two colours and two style variables pushed above.
    ImGui::PopStyleColor(2);
    ImGui::PopStyleVar(2);
}

}  // namespace

// Returns early without media or a usable duration, since the strip divides by times that would
// then mean nothing.
std::vector<Intent> draw(const View& v, Pictures& pictures, toolkit::Frame& frame) {
    std::vector<Intent> out;
    header(v, out, frame);
    ImGui::Dummy(ImVec2(0, 4));
    if (!v.has_media) {
        coloured(ui::empty_grey, "No file loaded");
        out.push_back(GripGone{});
        return out;
    }
    // Written as a negation so that a NaN duration ends here too.
    if (!(v.duration > 0)) {
        ImGui::TextUnformatted("Duration unavailable");
        grip_or_none(v, out);
        return out;
    }
    strip(v, pictures, out, frame);

    // Start and End.
    coloured(ui::green, "Start:");
    ImGui::SameLine();
    const bool in_done = time_field("##tl_start", v.in_text, out, true, frame);
    ImGui::SameLine(0, 16);
    coloured(ui::red, "End:");
    ImGui::SameLine();
    const bool out_done = time_field("##tl_end", v.out_text, out, false, frame);
    ImGui::SameLine(0, 16);
    ImGui::PushStyleColor(ImGuiCol_Text, ui::u32(ui::readout_grey));
    ImGui::TextUnformatted(v.duration_text.c_str());
    ImGui::PopStyleColor();
    // Comes after both fields have added their text, so the times are applied from what was just
    // typed. Leaving one field for the other still sends it once.
    if (in_done || out_done) out.push_back(ApplyTimes{});
    grip_or_none(v, out);
    return out;
}

}  // namespace timeline

void timeline_section(VideoEditorApp& app, toolkit::Frame& frame) {
    // Lives for this one call and refers to the app's preview, so it must not be kept.
    timeline::Pictures pictures(app.preview, app.ctx);
    // The view is taken and drawn completely before the first intent is applied.
    const Change change = ops::apply_intents(app, timeline::draw(timeline::view(app), pictures, frame), timeline::apply);
    // What the timeline shows moved after it was drawn: draw it once more.
    if (change.preview && app.ctx) app.ctx->request_repaint();
}

}  // namespace app::panels
