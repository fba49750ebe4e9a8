/*
 * Handles pointer input over the preview picture and draws the text boxes, size wires and
 * selection frames on top of it. In each call, show senses the pointer, builds a view, reads
 * intents from it and applies them, then builds a second view from the changed state and paints
 * that one. Painting runs from the bottom up: the text, then the dimming and wires, then the box
 * frames and grips. Letters and box frames both take their place from og::text_rect, which keeps
 * them aligned.
 */
#include "app/panels/frame_overlays.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

#include "app/ops/edit.hpp"
#include "app/panels/preview_menu.hpp"
#include "app/ui/colours_draw.hpp"
#include "base/text.hpp"
#include "imgui.h"
#include "toolkit/frame.hpp"
#include "toolkit/widgets.hpp"

namespace app::panels::frame_overlays {

namespace {

// One colour per frame size, by its place in the list.
constexpr std::array<std::array<int, 3>, 5> palette{{
    {90, 200, 250}, {255, 170, 60}, {120, 230, 140}, {230, 130, 230}, {250, 110, 110}}};

// There is no default case, so a compiler that checks enum switches can point out a cursor added
// later. The final return covers values outside the enumerators.
toolkit::Cursor toolkit_cursor(Cursor c) {
    switch (c) {
        case Cursor::Arrow: return toolkit::Cursor::Arrow;
        case Cursor::Grab: return toolkit::Cursor::Grab;
        case Cursor::Grabbing: return toolkit::Cursor::Grabbing;
        case Cursor::ResizeHorizontal: return toolkit::Cursor::ResizeHorizontal;
        case Cursor::ResizeNwSe: return toolkit::Cursor::ResizeNwSe;
        case Cursor::ResizeNeSw: return toolkit::Cursor::ResizeNeSw;
    }
    return toolkit::Cursor::Arrow;
}

// The two positions are written only when the sense has one; otherwise they keep Pointer's
// defaults. The wheel is passed separately because it comes from the frame's input.
Pointer pointer_of(const toolkit::Sense& area, float wheel) {
    Pointer p;
    if (area.pointer) p.at = og::Point{area.pointer->x, area.pointer->y};
    if (area.press_origin) p.press = og::Point{area.press_origin->x, area.press_origin->y};
    p.hovered = area.hovered;
    p.clicked = area.clicked;
    p.double_clicked = area.double_clicked;
    p.right_clicked = area.right_clicked;
    p.drag_started = area.drag_started;
    p.dragged = area.dragged;
    p.wheel = wheel;
    return p;
}

void paint_text(ImDrawList* dl, const TextBox& box, const og::Rect& r, float aspect, ImFont* font) {
    const float H = r.h();
    // The box size is a fraction of the picture's height, so text scales with the preview: 0.05 on
    // a picture 400 high gives 20. Padding, outline and line spacing are multiples of this value.
    const float px = box.size * H;
    const og::Rect b = og::text_rect(box, r, aspect);
    if (box.background)
        dl->AddRectFilled({b.x0 - 0.25f * px, b.y0 - 0.25f * px}, {b.x1 + 0.25f * px, b.y1 + 0.25f * px},
                          IM_COL32(0, 0, 0, 140));
    // The size is rounded in framebuffer pixels, not in ImGui units: at scale 2, 20.3 becomes
    // 40.6, then 41, then 20.5. A scale of zero is replaced by 1, as it is also the divisor.
    const float scale = ImGui::GetIO().DisplayFramebufferScale.y > 0 ? ImGui::GetIO().DisplayFramebufferScale.y : 1;
    float size = std::max(std::round(px * scale) / scale, 1.0f);
    // ImGui sizes a face by its ascender-to-descender height, drawtext by
    // its em: convert so the preview's letters are as large as the export's.
    if (box.typeface && box.typeface->units_per_em > 0) {
        // The descender is normally negative, so subtracting it adds its depth. An ascender of
        // 1900 and a descender of -500 with 2048 units per em enlarge the size by 2400 / 2048,
        // about 1.17.
        const auto& f = box.typeface->face;
        const float height_em = static_cast<float>(f.ascender - f.descender) / box.typeface->units_per_em;
        if (height_em > 0) size *= height_em;
    }
    const auto lines = box.lines(aspect);
    const float line_em = box.typeface ? box.typeface->line_em() : 1.2f;
    const ImU32 colour = IM_COL32(box.rgb[0], box.rgb[1], box.rgb[2], 255);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::string& line = lines[i];
        // A blank line draws nothing but still counts in i, so the lines after it keep their
        // distance.
        if (line.find_first_not_of(" \t") == std::string::npos) continue;
        // Letters are placed by the export's own measure (advances and
        // kerning), which ImGui's text drawing does not know.
        const std::u32string chars = text::to_utf32(line);
        const float width = box.typeface ? box.typeface->measure_em(chars) * px
                                         : font->CalcTextSizeA(size, FLT_MAX, 0, line.data(), line.data() + line.size()).x;
        float x = b.x0;
        if (box.align == ffmpeg::TextAlign::Centre) x = (b.x0 + b.x1) / 2 - width / 2;
        if (box.align == ffmpeg::TextAlign::Right) x = b.x1 - width;
        // Line spacing uses the unrounded px, not the font size: with 1.2 em and px 20, the third
        // line starts 48 below the top.
        const float y = b.y0 + line_em * static_cast<float>(i) * px;
        std::vector<std::pair<float, std::string>> glyphs;
        if (box.typeface) {
            for (std::size_t k = 0; k < chars.size(); ++k) {
                const std::u32string_view upto(chars.data(), k + 1);
                // Measuring up to and including this letter, then taking off the letter's own
                // advance, leaves its pen position with the kerning before it. If two letters are
                // 0.6 em each and kern by -0.1, the second starts at 1.1 - 0.6 = 0.5 em.
                const float pen = box.typeface->measure_em(upto) - box.typeface->measure_em(upto.substr(k));
                glyphs.emplace_back(x + pen * px, text::to_utf8(upto.substr(k)));
            }
        } else {
            glyphs.emplace_back(x, line);
        }
        if (box.outline) {
            // The outline is twelve black copies of the line, set 30 degrees apart on a circle.
            // Its radius is 6% of px, so 1.2 at px 20, and at least half a unit so that small text
            // keeps it.
            const float rad = std::max(0.06f * px, 0.5f);
            for (int k = 0; k < 12; ++k) {
                const float th = static_cast<float>(k) * 2 * std::numbers::pi_v<float> / 12;
                for (const auto& [gx, g] : glyphs)
                    dl->AddText(font, size, {gx + rad * std::cos(th), y + rad * std::sin(th)}, IM_COL32(0, 0, 0, 255),
                                g.data(), g.data() + g.size());
            }
        }
        // The coloured letters come after the whole outline, so the outline of one letter can't
        // cover its neighbour.
        for (const auto& [gx, g] : glyphs) dl->AddText(font, size, {gx, y}, colour, g.data(), g.data() + g.size());
    }
}

void paint_wires(ImDrawList* dl, const View& v, toolkit::Frame& frame) {
    // The bands are dimmed first, which leaves the wires and labels drawn later at full
    // brightness.
    for (const og::Rect& band : v.dim_bands)
        dl->AddRectFilled({band.x0, band.y0}, {band.x1, band.y1}, IM_COL32(0, 0, 0, 110));
    ImFont* small = frame.font(toolkit::TextStyle::Small);
    for (std::size_t i = 0; i < v.wires.size(); ++i) {
        const WireShape& w = v.wires[i];
        const bool on = w.active;
        // Colours repeat after five sizes: variant 5 gets the colour of variant 0. The divisor has
        // to match the palette's length.
        const auto& c = palette[w.wire.variant % 5];
        const ImU32 colour = IM_COL32(c[0], c[1], c[2], 255);
        const og::Rect& q = w.painted;
        dl->AddRect({q.x0 - 1, q.y0 - 1}, {q.x1 + 1, q.y1 + 1}, IM_COL32(0, 0, 0, 160), 0, 0, 3);
        dl->AddRect({q.x0, q.y0}, {q.x1, q.y1}, colour, 0, 0, on ? 2 : 1.5f);
        // Corner brackets are 18% of the shorter side, held between 6 and 22: a side of 100 gives
        // 18, while 200 would give 36 and is cut to 22.
        const float L = std::clamp(0.18f * std::min(q.w(), q.h()), 6.0f, 22.0f);
        const float t = on ? 3 : 2;
        dl->AddLine({q.x0, q.y0}, {q.x0 + L, q.y0}, colour, t);
        dl->AddLine({q.x0, q.y0}, {q.x0, q.y0 + L}, colour, t);
        dl->AddLine({q.x1, q.y0}, {q.x1 - L, q.y0}, colour, t);
        dl->AddLine({q.x1, q.y0}, {q.x1, q.y0 + L}, colour, t);
        dl->AddLine({q.x0, q.y1}, {q.x0 + L, q.y1}, colour, t);
        dl->AddLine({q.x0, q.y1}, {q.x0, q.y1 - L}, colour, t);
        dl->AddLine({q.x1, q.y1}, {q.x1 - L, q.y1}, colour, t);
        dl->AddLine({q.x1, q.y1}, {q.x1, q.y1 - L}, colour, t);
        if (on) {
            // Colour and alpha are both scaled by 0.45, so a channel of 200 becomes 90 and the
            // alpha 115.
            const ImU32 faint = IM_COL32(std::lround(c[0] * 0.45), std::lround(c[1] * 0.45),
                                         std::lround(c[2] * 0.45), std::lround(255 * 0.45));
            for (int k = 1; k <= 2; ++k) {
                // k runs over 1 and 2, which puts the guides at one and two thirds of each side.
                const float x = q.x0 + q.w() * static_cast<float>(k) / 3;
                const float y = q.y0 + q.h() * static_cast<float>(k) / 3;
                dl->AddLine({x, q.y0}, {x, q.y1}, faint, 1);
                dl->AddLine({q.x0, y}, {q.x1, y}, faint, 1);
            }
        }
        const ImVec2 ts = small->CalcTextSizeA(small->FontSize, FLT_MAX, 0, w.label.c_str());
        // The label has to be measured first because its box is worked out from the text size.
        const og::Rect lb = og::label_box(q, i, ts.x, ts.y);
        dl->AddRectFilled({lb.x0, lb.y0}, {lb.x1, lb.y1}, IM_COL32(0, 0, 0, on ? 210 : 150), 3);
        dl->AddText(small, small->FontSize, {lb.x0 + 5, lb.y0 + 2}, colour, w.label.c_str());
    }
}

// The top layer: the centre guide, the boxes' frames, hints and grips.
void paint_frames(ImDrawList* dl, const View& v) {
    const og::Rect& r = v.picture;
    // The clip reaches 7 beyond the picture because box frames are drawn 3 to 4 outside their text
    // and would be cut at the picture's edge.
    const og::Rect top = r.grown(7);
    toolkit::ClippedLayer layer(dl, {top.x0, top.y0}, {top.x1, top.y1});
    if (v.centre_snap) {
        const float cx = (r.x0 + r.x1) / 2;
        dl->AddLine({cx, r.y0}, {cx, r.y1}, IM_COL32(255, 220, 80, 255), 1);
    }
    for (std::size_t i = 0; i < v.texts.size(); ++i) {
        const TextBox& box = v.texts[i];
        const og::Rect b = og::text_rect(box, r, v.aspect);
        const bool blank = box.is_blank();
        const bool selected = v.selected == i;
        const bool hovered = v.hover && v.hover->index == i;
        // paint leaves blank boxes out of the text pass, so this hint is what stands in for their
        // content. It is never smaller than 6, to stay visible in a small preview.
        if (blank) {
            ImFont* font = ImGui::GetFont();
            const float size = std::max(box.size * r.h(), 6.0f);
            const char* hint = "Type your text";
            const float tw = font->CalcTextSizeA(size, FLT_MAX, 0, hint).x;
            float x = b.x0;
            if (box.align == ffmpeg::TextAlign::Centre) x = (b.x0 + b.x1) / 2 - tw / 2;
            if (box.align == ffmpeg::TextAlign::Right) x = b.x1 - tw;
            dl->AddText(font, size, {x, b.y0}, ui::u32(ui::text_hint_grey), hint);
        }
        // A blank box is framed even when it is neither hovered nor selected, so that it can be
        // found. The wider dark line goes under the light one drawn next.
        if (blank || hovered || selected)
            dl->AddRect({b.x0 - 4, b.y0 - 4}, {b.x1 + 4, b.y1 + 4}, IM_COL32(0, 0, 0, 150), 0, 0, 3);
        if (selected) {
            dl->AddRect({b.x0 - 3, b.y0 - 3}, {b.x1 + 3, b.y1 + 3}, ui::u32(ui::white), 0, 0, 1);
            for (const auto& g : og::grips(b)) {
                const ImVec2 lo{g.at.x - 3.5f, g.at.y - 3.5f}, hi{g.at.x + 3.5f, g.at.y + 3.5f};
                dl->AddRectFilled(lo, hi, ui::u32(ui::white), 1);
                dl->AddRect(lo, hi, IM_COL32(0, 0, 0, 200), 1, 0, 1);
            }
        } else if (blank || hovered) {
            dl->AddRect({b.x0 - 3, b.y0 - 3}, {b.x1 + 3, b.y1 + 3}, ui::u32(ui::box_frame_grey), 0, 0, 1);
        }
    }
}

void paint(const View& v, toolkit::Frame& frame) {
    // Either flag being off hides everything here, the wires and the cursor change included.
    if (!v.shown || !v.texts_shown) return;
    if (v.cursor) toolkit::set_cursor(toolkit_cursor(*v.cursor));
    ImDrawList* dl = ImGui::GetWindowDrawList();
    const og::Rect& r = v.picture;
    {
        // The block ends this layer before the wires are painted, so the clip to the picture
        // applies to the text alone.
        toolkit::ClippedLayer layer(dl, {r.x0, r.y0}, {r.x1, r.y1});
        for (const TextBox& box : v.texts) {
            if (box.is_blank()) continue;
            // Without a typeface, or when the frame has no font for its key, the text is drawn in
            // ImGui's current font.
            ImFont* font = box.typeface ? frame.font(box.typeface->key()) : nullptr;
            if (!font) font = ImGui::GetFont();
            paint_text(dl, box, r, v.aspect, font);
        }
    }
    paint_wires(dl, v, frame);
    paint_frames(dl, v);
}

}  // namespace

void show(VideoEditorApp& app, toolkit::Frame& frame, const og::Rect& r) {
    if (!editable(app, r)) return;
    const toolkit::Sense area = toolkit::sense("frame_overlay", {r.x0, r.y0}, {r.w(), r.h()});
    toolkit::keep_wheel();
    const Pointer pointer = pointer_of(area, frame.input().scroll.y);
    // Intents are read against the state before any of them is applied, with the same pointer that
    // the later repaint uses.
    const std::vector<Intent> intents = read(view(app, r, pointer), pointer);
    ops::apply_intents(app, intents, apply);
    for (const Intent& intent : intents) {
        // The scroll is consumed only when it led to a zoom; otherwise it stays in the frame's
        // input.
        if (std::holds_alternative<WheelZoom>(intent)) frame.input().consume_scroll();
        // The name must be the same as in BeginPopup below, and both calls must run at the same
        // level of ImGui's ID stack, or the menu won't open.
        if (std::holds_alternative<OpenMenu>(intent)) ImGui::OpenPopup("preview_menu");
    }
    // Painted as the intents left it, so a drag shows where the pointer is.
    paint(view(app, r, pointer), frame);
    // ImGui requires EndPopup only after a BeginPopup that returned true.
    if (ImGui::BeginPopup("preview_menu")) {
        preview_menu::show(app, frame);
        ImGui::EndPopup();
    }
}

}  // namespace app::panels::frame_overlays
