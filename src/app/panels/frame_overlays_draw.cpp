#include "app/panels/frame_overlays.hpp"

#include <cmath>
#include <numbers>

#include <fmt/format.h>

#include "app/ops/regenerate.hpp"
#include "base/text.hpp"
#include "app/panels/sections.hpp"
#include "app/state/choices.hpp"
#include "imgui.h"
#include "toolkit/widgets.hpp"

namespace app::panels {

namespace {

namespace og = overlay_geometry;

constexpr std::array<std::array<int, 3>, 5> palette{{
    {90, 200, 250}, {255, 170, 60}, {120, 230, 140}, {230, 130, 230}, {250, 110, 110}}};

toolkit::Cursor cursor_for(const Grip& grip, bool dragging) {
    switch (grip.kind) {
        case Grip::Kind::Corner:
            return grip.right == grip.bottom ? toolkit::Cursor::ResizeNwSe : toolkit::Cursor::ResizeNeSw;
        case Grip::Kind::LeftSide:
        case Grip::Kind::RightSide: return toolkit::Cursor::ResizeHorizontal;
        case Grip::Kind::Body: return dragging ? toolkit::Cursor::Grabbing : toolkit::Cursor::Grab;
    }
    return toolkit::Cursor::Arrow;
}

void paint_text(ImDrawList* dl, const TextBox& box, const og::Rect& r, float aspect, ImFont* font) {
    const float H = r.h();
    const float px = box.size * H;
    const og::Rect b = og::text_rect(box, r, aspect);
    if (box.background)
        dl->AddRectFilled({b.x0 - 0.25f * px, b.y0 - 0.25f * px}, {b.x1 + 0.25f * px, b.y1 + 0.25f * px},
                          IM_COL32(0, 0, 0, 140));
    const float scale = ImGui::GetIO().DisplayFramebufferScale.y > 0 ? ImGui::GetIO().DisplayFramebufferScale.y : 1;
    float size = std::max(std::round(px * scale) / scale, 1.0f);
    // ImGui sizes a face by its ascender-to-descender height, drawtext by
    // its em: convert so the preview's letters are as large as the export's.
    if (box.typeface && box.typeface->units_per_em > 0) {
        const auto& f = box.typeface->face;
        const float height_em = static_cast<float>(f.ascender - f.descender) / box.typeface->units_per_em;
        if (height_em > 0) size *= height_em;
    }
    const auto lines = box.lines(aspect);
    const float line_em = box.typeface ? box.typeface->line_em() : 1.2f;
    const ImU32 colour = IM_COL32(box.rgb[0], box.rgb[1], box.rgb[2], 255);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::string& line = lines[i];
        if (line.find_first_not_of(" \t") == std::string::npos) continue;
        // Letters are placed by the export's own measure (advances and
        // kerning), which ImGui's text drawing does not know.
        const std::u32string chars = text::to_utf32(line);
        const float width = box.typeface ? box.typeface->measure_em(chars) * px
                                         : font->CalcTextSizeA(size, FLT_MAX, 0, line.data(), line.data() + line.size()).x;
        float x = b.x0;
        if (box.align == ffmpeg::TextAlign::Centre) x = (b.x0 + b.x1) / 2 - width / 2;
        if (box.align == ffmpeg::TextAlign::Right) x = b.x1 - width;
        const float y = b.y0 + line_em * static_cast<float>(i) * px;
        std::vector<std::pair<float, std::string>> glyphs;
        if (box.typeface) {
            for (std::size_t k = 0; k < chars.size(); ++k) {
                const std::u32string_view upto(chars.data(), k + 1);
                const float pen = box.typeface->measure_em(upto) - box.typeface->measure_em(upto.substr(k));
                glyphs.emplace_back(x + pen * px, text::to_utf8(upto.substr(k)));
            }
        } else {
            glyphs.emplace_back(x, line);
        }
        if (box.outline) {
            const float rad = std::max(0.06f * px, 0.5f);
            for (int k = 0; k < 12; ++k) {
                const float th = static_cast<float>(k) * 2 * std::numbers::pi_v<float> / 12;
                for (const auto& [gx, g] : glyphs)
                    dl->AddText(font, size, {gx + rad * std::cos(th), y + rad * std::sin(th)}, IM_COL32(0, 0, 0, 255),
                                g.data(), g.data() + g.size());
            }
        }
        for (const auto& [gx, g] : glyphs) dl->AddText(font, size, {gx, y}, colour, g.data(), g.data() + g.size());
    }
}

}  // namespace

void frame_overlays(VideoEditorApp& app, toolkit::Frame& frame, const og::Rect& r) {
    if (!app.session.media) return;
    const auto& media = *app.session.media;
    const std::uint32_t sw = media.width, sh = media.height;
    if (sw < 2 || sh < 2 || r.w() < 16) return;
    const float aspect = static_cast<float>(sw) / static_cast<float>(sh);
    const float W = r.w(), H = r.h();
    const toolkit::Sense area = toolkit::sense("frame_overlay", {r.x0, r.y0}, {W, H});
    toolkit::keep_wheel();
    const bool mp3 = CONTAINERS.name_at(app.encode.container) == "mp3";
    auto& text = app.text;
    bool regenerate = false;

    if (area.right_clicked && area.pointer) {
        const og::Point p{area.pointer->x, area.pointer->y};
        std::optional<og::TextHit> hit;
        if (!mp3) hit = og::text_hit(text.texts, text.selected_text, r, aspect, p);
        if (hit) text.selected_text = hit->index;
        text.menu_target = MenuTarget{{(p.x - r.x0) / W, (p.y - r.y0) / H},
                                      hit ? std::optional<std::size_t>(hit->index) : std::nullopt};
        ImGui::OpenPopup("preview_menu");
    }

    if (!mp3) {
        // Text boxes.
        if (area.drag_started && area.press_origin) {
            const og::Point p0{area.press_origin->x, area.press_origin->y};
            if (auto hit = og::text_hit(text.texts, text.selected_text, r, aspect, p0)) {
                text.text_drag = TextDrag{text.texts[hit->index], hit->index, {p0.x, p0.y}, hit->grip, hit->grip.bottom};
                text.selected_text = hit->index;
            }
        }
        if (text.text_drag && area.dragged && area.pointer) {
            const auto d = og::drag_text(*text.text_drag, r, aspect, {area.pointer->x, area.pointer->y});
            text.centre_snap = d.snapped;
            if (text.text_drag->index < text.texts.size()) text.texts[text.text_drag->index] = d.box;
        }
        if (text.text_drag && !area.dragged) {
            text.text_drag.reset();
            text.centre_snap = false;
            regenerate = true;
        }
        std::optional<og::TextHit> hover;
        if (area.hovered && area.pointer)
            hover = og::text_hit(text.texts, text.selected_text, r, aspect, {area.pointer->x, area.pointer->y});
        if (area.clicked) text.selected_text = hover ? std::optional<std::size_t>(hover->index) : std::nullopt;
        if (area.double_clicked && hover) {
            text.selected_text = hover->index;
            text.focus_text = true;
        }
        if (text.text_drag) {
            Grip g = text.text_drag->grip;
            g.bottom = text.text_drag->bottom;
            toolkit::set_cursor(cursor_for(g, true));
        } else if (hover && !area.dragged) {
            toolkit::set_cursor(cursor_for(hover->grip, false));
        }
        const bool text_busy = text.text_drag.has_value() || (hover && !area.dragged);

        ImDrawList* dl = ImGui::GetWindowDrawList();
        {
            toolkit::ClippedLayer layer(dl, {r.x0, r.y0}, {r.x1, r.y1});
            for (const TextBox& box : text.texts) {
                if (box.is_blank()) continue;
                ImFont* font = box.typeface ? frame.font(box.typeface->key()) : nullptr;
                if (!font) font = ImGui::GetFont();
                paint_text(dl, box, r, aspect, font);
            }
        }

        // Crop wireframes.
        const framing::PictureBounds bounds = ops::picture_bounds(app);
        auto& variants = app.prefs.frame_variants;
        const auto wires = og::wireframes(variants, bounds, r);
        std::optional<std::size_t> active;  // position in `wires`
        if (wires.empty()) {
            app.preview.crop_drag.reset();
        } else {
            std::optional<std::size_t> hovered;
            std::optional<og::Point> at;
            if (area.dragged && area.pointer) at = og::Point{area.pointer->x, area.pointer->y};
            else if (area.hovered && area.pointer) at = og::Point{area.pointer->x, area.pointer->y};
            if (!text_busy && at) hovered = og::wire_at(wires, *at);
            if (!text_busy && area.drag_started) {
                const og::Point p0 = area.press_origin ? og::Point{area.press_origin->x, area.press_origin->y}
                                                       : at.value_or(og::Point{});
                if (auto m = og::wire_at(wires, p0)) {
                    const auto& c = variants[wires[*m].variant].crop;
                    app.preview.crop_drag = CropDrag{wires[*m].variant, {p0.x, p0.y}, c.zoom, c.cx, c.cy};
                } else {
                    app.preview.crop_drag.reset();
                }
            }
            if (app.preview.crop_drag) {
                for (std::size_t i = 0; i < wires.size(); ++i)
                    if (wires[i].variant == app.preview.crop_drag->variant) active = i;
            } else {
                active = hovered;
            }
            auto& drag = app.preview.crop_drag;
            if (drag && area.dragged && area.pointer && drag->variant < variants.size())
                variants[drag->variant].crop =
                    og::dragged_crop(variants[drag->variant], *drag, {area.pointer->x, area.pointer->y}, r, bounds);
            if (drag && !area.dragged) {
                drag.reset();
                app.config_dirty = true;
                regenerate = true;
            }
            if (hovered && !drag && area.hovered) {
                if (auto z = og::wheel_zoom(variants[wires[*hovered].variant].crop.zoom,
                                            frame.input().scroll.y)) {
                    auto& v = variants[wires[*hovered].variant];
                    v.crop.zoom = *z;
                    v.clamp_crop(bounds);
                    app.config_dirty = true;
                    regenerate = true;
                    frame.input().consume_scroll();
                }
            }
            if (active) toolkit::set_cursor(drag ? toolkit::Cursor::Grabbing : toolkit::Cursor::Grab);
            if (active)
                for (const og::Rect& band : og::dim_bands(r, wires[*active].rect))
                    dl->AddRectFilled({band.x0, band.y0}, {band.x1, band.y1}, IM_COL32(0, 0, 0, 110));
            ImFont* small = frame.font(toolkit::TextStyle::Small);
            for (std::size_t i = 0; i < wires.size(); ++i) {
                const auto& w = wires[i];
                const bool on = active == i;
                const auto& c = palette[w.variant % 5];
                const ImU32 colour = IM_COL32(c[0], c[1], c[2], 255);
                const og::Rect q = og::painted(w.rect, r);
                dl->AddRect({q.x0 - 1, q.y0 - 1}, {q.x1 + 1, q.y1 + 1}, IM_COL32(0, 0, 0, 160), 0, 0, 3);
                dl->AddRect({q.x0, q.y0}, {q.x1, q.y1}, colour, 0, 0, on ? 2 : 1.5f);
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
                    const ImU32 faint = IM_COL32(std::lround(c[0] * 0.45), std::lround(c[1] * 0.45),
                                                 std::lround(c[2] * 0.45), std::lround(255 * 0.45));
                    for (int k = 1; k <= 2; ++k) {
                        const float x = q.x0 + q.w() * static_cast<float>(k) / 3;
                        const float y = q.y0 + q.h() * static_cast<float>(k) / 3;
                        dl->AddLine({x, q.y0}, {x, q.y1}, faint, 1);
                        dl->AddLine({q.x0, y}, {q.x1, y}, faint, 1);
                    }
                }
                const auto size = variants[w.variant].output_size(bounds);
                const std::string label = fmt::format("{}  {}x{}", variants[w.variant].name, size.w, size.h);
                const ImVec2 ts = small->CalcTextSizeA(small->FontSize, FLT_MAX, 0, label.c_str());
                const og::Rect lb = og::label_box(q, i, ts.x, ts.y);
                dl->AddRectFilled({lb.x0, lb.y0}, {lb.x1, lb.y1}, IM_COL32(0, 0, 0, on ? 210 : 150), 3);
                dl->AddText(small, small->FontSize, {lb.x0 + 5, lb.y0 + 2}, colour, label.c_str());
            }
        }

        // Top layer: the centre guide, the boxes' frames, hints and grips.
        {
            const og::Rect top = r.grown(7);
            toolkit::ClippedLayer layer(dl, {top.x0, top.y0}, {top.x1, top.y1});
            if (text.centre_snap) {
                const float cx = (r.x0 + r.x1) / 2;
                dl->AddLine({cx, r.y0}, {cx, r.y1}, IM_COL32(255, 220, 80, 255), 1);
            }
            for (std::size_t i = 0; i < text.texts.size(); ++i) {
                const TextBox& box = text.texts[i];
                const og::Rect b = og::text_rect(box, r, aspect);
                const bool blank = box.is_blank();
                const bool selected = text.selected_text == i;
                const bool hovered = hover && hover->index == i;
                if (blank) {
                    ImFont* font = ImGui::GetFont();
                    const float size = std::max(box.size * H, 6.0f);
                    const char* hint = "Type your text";
                    const float tw = font->CalcTextSizeA(size, FLT_MAX, 0, hint).x;
                    float x = b.x0;
                    if (box.align == ffmpeg::TextAlign::Centre) x = (b.x0 + b.x1) / 2 - tw / 2;
                    if (box.align == ffmpeg::TextAlign::Right) x = b.x1 - tw;
                    dl->AddText(font, size, {x, b.y0}, IM_COL32(182, 182, 182, 120), hint);
                }
                if (blank || hovered || selected)
                    dl->AddRect({b.x0 - 4, b.y0 - 4}, {b.x1 + 4, b.y1 + 4}, IM_COL32(0, 0, 0, 150), 0, 0, 3);
                if (selected) {
                    dl->AddRect({b.x0 - 3, b.y0 - 3}, {b.x1 + 3, b.y1 + 3}, IM_COL32(255, 255, 255, 255), 0, 0, 1);
                    for (const auto& g : og::grips(b)) {
                        const ImVec2 lo{g.at.x - 3.5f, g.at.y - 3.5f}, hi{g.at.x + 3.5f, g.at.y + 3.5f};
                        dl->AddRectFilled(lo, hi, IM_COL32(255, 255, 255, 255), 1);
                        dl->AddRect(lo, hi, IM_COL32(0, 0, 0, 200), 1, 0, 1);
                    }
                } else if (blank || hovered) {
                    dl->AddRect({b.x0 - 3, b.y0 - 3}, {b.x1 + 3, b.y1 + 3}, IM_COL32(202, 202, 202, 150), 0, 0, 1);
                }
            }
        }
    }

    if (ImGui::BeginPopup("preview_menu")) {
        preview_menu(app, frame);
        ImGui::EndPopup();
    }
    if (regenerate) ops::regenerate_command(app);
}

}  // namespace app::panels
