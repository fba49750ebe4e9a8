/*
 * Converts between the picture's rectangle on screen and the units the state uses: fractions of
 * the picture for text boxes, source pixels and crop centres for frame sizes. Hit tests build on
 * the same rectangles that are handed out for drawing. Drags are worked out from the values at the
 * press, not from the last frame, so rounding and snapping do not pile up. wire_at relies on the
 * order wireframes gives its result.
 */
#include "app/panels/overlay_geometry.hpp"

#include <algorithm>
#include <cmath>

namespace app::panels::overlay_geometry {

Rect text_rect(const TextBox& box, const Rect& picture, float aspect) {
    const float W = picture.w(), H = picture.h();
    Rect r;
    r.x0 = picture.x0 + box.x * W;
    r.y0 = picture.y0 + box.y * H;
    r.x1 = r.x0 + box.w * W;
    r.y1 = r.y0 + box.height(aspect) * H;
    return r;
}

std::array<GripPoint, 6> grips(const Rect& box) {
    const Rect g = box.grown(3);
    const float my = (g.y0 + g.y1) / 2;
    return {{
        {{g.x0, g.y0}, Grip::corner(false, false)},
        {{g.x1, g.y0}, Grip::corner(true, false)},
        {{g.x0, g.y1}, Grip::corner(false, true)},
        {{g.x1, g.y1}, Grip::corner(true, true)},
        {{g.x0, my}, Grip::left_side()},
        {{g.x1, my}, Grip::right_side()},
    }};
}

std::optional<TextHit> text_hit(const std::vector<TextBox>& texts, std::optional<std::size_t> selected,
                                const Rect& picture, float aspect, Point p) {
    // The selection may point past the end of the list, so it is checked before use. Grips go
    // before bodies, so a grip stays reachable under another box.
    if (selected && *selected < texts.size()) {
        std::optional<TextHit> best;
        float best_d = grip_reach;
        for (const GripPoint& g : grips(text_rect(texts[*selected], picture, aspect))) {
            const float d = std::hypot(g.at.x - p.x, g.at.y - p.y);
            // A distance of exactly grip_reach still counts through the !best test. On a tie the
            // earlier grip wins, so corners beat side middles.
            if (d <= grip_reach && (!best || d < best_d)) {
                best = TextHit{*selected, g.grip};
                best_d = d;
            }
        }
        if (best) return best;
    }
    for (std::size_t i = texts.size(); i-- > 0;)
        if (text_rect(texts[i], picture, aspect).grown(3).contains(p)) return TextHit{i, Grip::body()};
    return std::nullopt;
}

DraggedText drag_text(const TextDrag& drag, const Rect& picture, float aspect, Point p) {
    const float W = picture.w(), H = picture.h();
    const float dx = (p.x - drag.press[0]) / W;
    const float dy = (p.y - drag.press[1]) / H;
    Grip grip = drag.grip;
    // The drag's own bottom flag replaces the one stored in its grip.
    grip.bottom = drag.bottom;
    DraggedText out{drag.start.dragged(grip, dx, dy, aspect), false};
    // The distance from the centre is compared in screen pixels. On a picture 1000 wide, a box of
    // width 0.2 at x 0.404 is 4 px off centre and snaps to 0.4.
    if (grip.kind == Grip::Kind::Body && std::fabs((out.box.x + out.box.w / 2 - 0.5f) * W) < snap_px) {
        out.box.x = 0.5f - out.box.w / 2;
        out.snapped = true;
    }
    return out;
}

std::vector<Wire> wireframes(const std::vector<framing::FrameVariant>& variants, const framing::PictureBounds& bounds,
                             const Rect& picture) {
    std::vector<Wire> out;
    if (bounds.src_w == 0 || bounds.src_h == 0) return out;
    // Screen pixels per source pixel: a 1920 wide source on a 960 wide picture gives 0.5, so a
    // crop 608 wide is drawn 304 wide.
    const float kx = picture.w() / static_cast<float>(bounds.src_w);
    const float ky = picture.h() / static_cast<float>(bounds.src_h);
    for (std::size_t i = 0; i < variants.size(); ++i) {
        const auto& v = variants[i];
        if (!v.enabled || !v.framable(bounds)) continue;
        const framing::PixelRect c = v.crop_px(bounds);
        Wire w;
        // Skipped variants and the sort below change positions, so each wire keeps its index into
        // variants.
        w.variant = i;
        w.rect.x0 = picture.x0 + static_cast<float>(c.x) * kx;
        w.rect.y0 = picture.y0 + static_cast<float>(c.y) * ky;
        w.rect.x1 = w.rect.x0 + static_cast<float>(c.w) * kx;
        w.rect.y1 = w.rect.y0 + static_cast<float>(c.h) * ky;
        w.hoverable = v.aspect.has_value() || v.crop.zoom < 1;
        out.push_back(w);
    }
    std::stable_sort(out.begin(), out.end(),
                     [](const Wire& a, const Wire& b) { return a.rect.w() * a.rect.h() > b.rect.w() * b.rect.h(); });
    return out;
}

std::optional<std::size_t> wire_at(const std::vector<Wire>& wires, Point p) {
    std::optional<std::size_t> found;
    // The wires come largest first, so the last match is the smallest one under the pointer.
    for (std::size_t i = 0; i < wires.size(); ++i)
        if (wires[i].hoverable && wires[i].rect.contains(p)) found = i;
    return found;
}

framing::CropBox dragged_crop(const framing::FrameVariant& variant, const CropDrag& drag, Point p,
                              const Rect& picture, const framing::PictureBounds& bounds) {
    framing::FrameVariant v = variant;
    v.crop = framing::CropBox{drag.zoom, drag.cx, drag.cy};
    float cw = static_cast<float>(bounds.src_w), ch = static_cast<float>(bounds.src_h);
    if (v.trim_bars && bounds.bars) {
        cw = static_cast<float>(bounds.bars->w);
        ch = static_cast<float>(bounds.bars->h);
    }
    const float sw = static_cast<float>(bounds.src_w), sh = static_cast<float>(bounds.src_h);
    // Pointer travel is divided by the on-screen width of the croppable area. With a 1920 source
    // shown 960 wide and a bars rectangle 1440 wide, that is 720 px, so 72 px moves cx by 0.1.
    v.crop.cx += (p.x - drag.press[0]) / (cw * picture.w() / sw);
    v.crop.cy += (p.y - drag.press[1]) / (ch * picture.h() / sh);
    v.clamp_crop(bounds);
    return v.crop;
}

std::optional<float> wheel_zoom(float zoom, float dy) {
    // Written as a negated comparison so that NaN is refused as well.
    if (!(std::fabs(dy) > 0.5f)) return std::nullopt;
    // A dy of 100 takes a zoom of 1 to 0.85; a dy of -100 would give 1.15 and is held at 1.
    return std::clamp(zoom * (1 - 0.0015f * dy), 0.2f, 1.0f);
}

std::vector<Rect> dim_bands(const Rect& r, const Rect& a) {
    // The side bands span only the active rectangle's height, so no area is dimmed twice at the
    // corners.
    const std::array<Rect, 4> all{{
        {r.x0, r.y0, r.x1, a.y0},
        {r.x0, a.y1, r.x1, r.y1},
        {r.x0, a.y0, a.x0, a.y1},
        {a.x1, a.y0, r.x1, a.y1},
    }};
    std::vector<Rect> out;
    for (const Rect& b : all)
        if (b.w() > 0.5f && b.h() > 0.5f) out.push_back(b);
    return out;
}

Rect painted(const Rect& wire, const Rect& picture) {
    const Rect in = picture.grown(-2);
    // A picture under 4 px wide makes the shrunk rectangle's right edge fall left of its left
    // edge. std::clamp needs ordered limits, hence the max.
    auto cx = [&](float v) { return std::clamp(v, in.x0, std::max(in.x0, in.x1)); };
    auto cy = [&](float v) { return std::clamp(v, in.y0, std::max(in.y0, in.y1)); };
    return {cx(wire.x0), cy(wire.y0), cx(wire.x1), cy(wire.y1)};
}

Rect label_box(const Rect& q, std::size_t i, float text_w, float text_h) {
    const float bw = text_w + 10, bh = text_h + 4;
    const float x = q.x0 + 3;
    // Labels step down by index so nested wires do not cover each other's. With q from 100 to 160
    // and text 14 high, label 2 would start at 145 and is held at 139. On a very short wire the
    // top margin wins.
    const float y = std::min(q.y0 + 3 + static_cast<float>(i) * (bh + 3), std::max(q.y1 - bh - 3, q.y0 + 3));
    return {x, y, x + bw, y + bh};
}

}  // namespace app::panels::overlay_geometry
