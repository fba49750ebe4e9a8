/*
 * Lets the user edit text boxes and crops directly on the preview. On each frame view gathers the
 * boxes, wires, cursor and hover from the app state, read compares that view with the pointer to
 * produce intents, and apply carries them out. A drag lives in the app state between frames, as
 * text_drag or crop_drag: its start records where things stood, its moves are worked out from that
 * record, and its end clears it. read relies on the hover and drag flags of the view, so both need
 * the same pointer, and its intents must be applied in the order returned.
 */
#include "app/panels/frame_overlays.hpp"

#include <fmt/format.h>

#include "app/ops/regenerate.hpp"
#include "app/ui/text.hpp"
#include "engine/media/media.hpp"

namespace app::panels::frame_overlays {

namespace {

// Needs loaded media. The casts keep the fraction: 1920 by 1080 gives about 1.78, where
// whole-number division would give 1.
float source_aspect(const VideoEditorApp& app) {
    const auto& media = *app.session.media;
    return static_cast<float>(media.width) / static_cast<float>(media.height);
}

// Keeps the order of the view's wires, so a position found in this list also indexes v.wires.
std::vector<og::Wire> wires_of(const View& v) {
    std::vector<og::Wire> out;
    out.reserve(v.wires.size());
    for (const WireShape& w : v.wires) out.push_back(w.wire);
    return out;
}

Cursor cursor_for(const Grip& grip, bool dragging) {
    switch (grip.kind) {
        // Equal flags mean the bottom right or top left corner, which lie on the same diagonal;
        // unequal ones mean the other two corners.
        case Grip::Kind::Corner: return grip.right == grip.bottom ? Cursor::ResizeNwSe : Cursor::ResizeNeSw;
        case Grip::Kind::LeftSide:
        case Grip::Kind::RightSide: return Cursor::ResizeHorizontal;
        case Grip::Kind::Body: return dragging ? Cursor::Grabbing : Cursor::Grab;
    }
    return Cursor::Arrow;
}

}  // namespace

bool editable(const VideoEditorApp& app, const og::Rect& picture) {
    const auto& media = app.session.media;
    // The media test comes first because the others read through it. The size test also keeps a
    // zero height out of source_aspect when view calls it.
    return media && media->width >= 2 && media->height >= 2 && picture.w() >= 16;
}

View view(const VideoEditorApp& app, const og::Rect& r, const Pointer& pointer) {
    View v;
    if (!editable(app, r)) return v;
    v.shown = true;
    v.picture = r;
    v.aspect = source_aspect(app);
    v.texts_shown = !ops::output_mode(app).is<OutputMode::AudioOnly>();
    // Audio-only output still returns a shown view, so the right-click menu keeps working while
    // boxes and wires are left out.
    if (!v.texts_shown) return v;
    const auto& text = app.text;
    v.texts = text.texts;
    v.selected = text.selected_text;
    v.centre_snap = text.centre_snap;
    v.text_dragging = text.text_drag.has_value();
    if (pointer.hovered && pointer.at) v.hover = og::text_hit(v.texts, v.selected, r, v.aspect, *pointer.at);
    if (text.text_drag) {
        Grip g = text.text_drag->grip;
        // The corner cursor depends on this flag, so it is taken from the running drag, which
        // holds its own value beside the grip.
        g.bottom = text.text_drag->bottom;
        v.cursor = cursor_for(g, true);
    } else if (v.hover && !pointer.dragged) {
        v.cursor = cursor_for(v.hover->grip, false);
    }
    // A hovered box counts only while nothing is dragged. A crop drag that passes over a text box
    // therefore keeps its wire.
    const bool text_busy = v.text_dragging || (v.hover && !pointer.dragged);

    const framing::PictureBounds bounds = ops::picture_bounds(app);
    const auto& variants = app.prefs.frame_variants;
    const auto wires = og::wireframes(variants, bounds, r);
    for (std::size_t i = 0; i < wires.size(); ++i) {
        // A wire's position and its frame size's index are different numbers: wires[i].variant
        // leads back to the preferences, while hovered_wire and active_wire are positions in the
        // list.
        const auto& variant = variants[wires[i].variant];
        const auto size = variant.output_size(bounds);
        v.wires.push_back(WireShape{wires[i], og::painted(wires[i].rect, r),
                                    fmt::format("{}  {}x{}", ui::one_line(variant.name), size.w, size.h), variant.crop.zoom});
    }
    std::optional<og::Point> at;
    // A held drag counts even when the pointer is no longer over the picture.
    if ((pointer.dragged || pointer.hovered) && pointer.at) at = pointer.at;
    if (!text_busy && at) v.hovered_wire = og::wire_at(wires, *at);
    const auto& drag = app.preview.crop_drag;
    v.crop_dragging = drag.has_value();
    if (drag) {
        // During a drag the active wire is found by its frame size and not by the pointer, which
        // may be over another wire. If that size has no wire now, none is active.
        for (std::size_t i = 0; i < wires.size(); ++i)
            if (wires[i].variant == drag->variant) v.active_wire = i;
    } else {
        v.active_wire = v.hovered_wire;
    }
    if (v.active_wire) {
        v.wires[*v.active_wire].active = true;
        v.dim_bands = og::dim_bands(r, wires[*v.active_wire].rect);
        // Can't replace a text cursor on hover alone, as hovered_wire stays empty while text is
        // busy.
        v.cursor = drag ? Cursor::Grabbing : Cursor::Grab;
    }
    return v;
}

std::vector<Intent> read(const View& v, const Pointer& p) {
    std::vector<Intent> out;
    if (!v.shown) return out;
    const og::Rect& r = v.picture;
    if (p.right_clicked && p.at) {
        std::optional<og::TextHit> hit;
        if (v.texts_shown) hit = og::text_hit(v.texts, v.selected, r, v.aspect, *p.at);
        // The point is stored as fractions of the picture, so it doesn't depend on the preview's
        // size: with the picture starting at x 100 and 800 wide, a click at x 300 gives 0.25.
        out.push_back(OpenMenu{{(p.at->x - r.x0) / r.w(), (p.at->y - r.y0) / r.h()},
                               hit ? std::optional<std::size_t>(hit->index) : std::nullopt});
    }
    if (!v.texts_shown) return out;

    // Text boxes.
    bool text_started = false;
    if (p.drag_started && p.press) {
        // Tested where the button went down. By the time the drag threshold is passed the pointer
        // has moved, perhaps off a narrow grip.
        if (auto hit = og::text_hit(v.texts, v.selected, r, v.aspect, *p.press)) {
            out.push_back(TextDragStart{hit->index, hit->grip, *p.press});
            text_started = true;
        }
    }
    // The view was built before this frame's start, so text_started lets the first move go out in
    // the same frame, right after the start.
    const bool text_dragging = v.text_dragging || text_started;
    if (text_dragging && p.dragged && p.at) out.push_back(TextDragMove{*p.at, r});
    // Uses the view's flag alone, so only a drag that was already in the state is ended.
    if (v.text_dragging && !p.dragged) out.push_back(TextDragEnd{});
    // A click beside the boxes sends none, which clears the selection.
    if (p.clicked) out.push_back(Select{v.hover ? std::optional<std::size_t>(v.hover->index) : std::nullopt});
    if (p.double_clicked && v.hover) out.push_back(EditText{v.hover->index});
    const bool text_busy = (text_dragging && p.dragged) || (v.hover && !p.dragged);

    // Crop wireframes.
    if (v.wires.empty()) {
        // The return below skips the usual end of a drag, so the stored one has to be dropped
        // here.
        if (v.crop_dragging) out.push_back(CropDragLost{});
        return out;
    }
    const std::vector<og::Wire> wires = wires_of(v);
    std::optional<og::Point> at;
    if ((p.dragged || p.hovered) && p.at) at = p.at;
    std::optional<std::size_t> hovered;
    if (!text_busy && at) hovered = og::wire_at(wires, *at);
    // From here on this tracks what the state will be once the intents so far are applied.
    bool crop_dragging = v.crop_dragging;
    if (!text_busy && p.drag_started) {
        const og::Point p0 = p.press ? *p.press : at.value_or(og::Point{});
        std::optional<std::size_t> variant;
        if (auto m = og::wire_at(wires, p0)) variant = wires[*m].variant;
        // Sent even when no wire was hit, because apply then clears whatever crop drag is stored.
        out.push_back(CropDragStart{variant, p0});
        crop_dragging = variant.has_value();
    }
    if (crop_dragging && p.dragged && p.at) out.push_back(CropDragMove{*p.at, r});
    // Also catches a drag that started and was let go within one frame. Clearing the flag lets a
    // wheel step through in the same frame.
    if (crop_dragging && !p.dragged) {
        out.push_back(CropDragEnd{});
        crop_dragging = false;
    }
    // Tried on the view's zoom first, so a wheel step that yields no new zoom sends no intent and
    // causes no rebuild or save.
    if (hovered && !crop_dragging && p.hovered && og::wheel_zoom(v.wires[*hovered].zoom, p.wheel))
        out.push_back(WheelZoom{wires[*hovered].variant, p.wheel});
    return out;
}

Change apply(VideoEditorApp& app, const Intent& intent) {
    auto& text = app.text;
    auto& variants = app.prefs.frame_variants;
    // The chain of branches has no final else, so a new intent type needs a branch of its own that
    // returns a Change.
    return std::visit(
        [&](const auto& i) -> Change {
            using T = std::decay_t<decltype(i)>;
            if constexpr (std::is_same_v<T, OpenMenu>) {
                // A menu opened beside the boxes leaves the selection as it is, unlike a plain
                // click there.
                if (i.text && *i.text < text.texts.size()) text.selected_text = i.text;
                text.menu_target = MenuTarget{i.at, i.text};
                return changed::preview;
            } else if constexpr (std::is_same_v<T, Select>) {
                text.selected_text = i.text;
                return changed::preview;
            } else if constexpr (std::is_same_v<T, EditText>) {
                if (i.text >= text.texts.size()) return changed::nothing;
                text.selected_text = i.text;
                text.focus_text = true;
                return changed::preview;
            } else if constexpr (std::is_same_v<T, TextDragStart>) {
                if (i.text >= text.texts.size()) return changed::nothing;
                // Later moves combine this record with the pointer's current point, not with the
                // step since the last move, so rounding and snapping don't add up along the way.
                text.text_drag = TextDrag{text.texts[i.text], i.text, {i.press.x, i.press.y}, i.grip, i.grip.bottom};
                text.selected_text = i.text;
                return changed::drag;
            } else if constexpr (std::is_same_v<T, TextDragMove>) {
                if (!text.text_drag || !app.session.media) return changed::nothing;
                const auto d = og::drag_text(*text.text_drag, i.picture, source_aspect(app), i.to);
                text.centre_snap = d.snapped;
                // The index is checked again, since the list may have become shorter since the
                // drag began.
                if (text.text_drag->index < text.texts.size()) text.texts[text.text_drag->index] = d.box;
                return changed::drag;
            } else if constexpr (std::is_same_v<T, TextDragEnd>) {
                if (!text.text_drag) return changed::nothing;
                text.text_drag.reset();
                // Otherwise the centre guide would stay painted after the box is let go.
                text.centre_snap = false;
                return changed::outputs | changed::preview;  // the boxes are not saved settings
            } else if constexpr (std::is_same_v<T, CropDragStart>) {
                auto& drag = app.preview.crop_drag;
                if (!i.variant || *i.variant >= variants.size()) {
                    drag.reset();
                    return changed::nothing;
                }
                const auto& c = variants[*i.variant].crop;
                // Keeps the zoom and centre from the start of the drag, for dragged_crop to work
                // from on each move.
                drag = CropDrag{*i.variant, {i.press.x, i.press.y}, c.zoom, c.cx, c.cy};
                return changed::drag;
            } else if constexpr (std::is_same_v<T, CropDragMove>) {
                const auto& drag = app.preview.crop_drag;
                if (!drag || drag->variant >= variants.size()) return changed::nothing;
                variants[drag->variant].crop =
                    og::dragged_crop(variants[drag->variant], *drag, i.to, i.picture, ops::picture_bounds(app));
                return changed::drag;
            } else if constexpr (std::is_same_v<T, CropDragEnd>) {
                // With no drag stored, an end costs no rebuild and no save.
                if (!app.preview.crop_drag) return changed::nothing;
                app.preview.crop_drag.reset();
                return changed::saved_outputs | changed::preview;
            } else if constexpr (std::is_same_v<T, CropDragLost>) {
                app.preview.crop_drag.reset();
                return changed::nothing;
            } else if constexpr (std::is_same_v<T, WheelZoom>) {
                if (i.variant >= variants.size()) return changed::nothing;
                auto& v = variants[i.variant];
                // Worked out again from the stored zoom, which may differ from the one the view
                // carried.
                const auto z = og::wheel_zoom(v.crop.zoom, i.dy);
                if (!z) return changed::nothing;
                v.crop.zoom = *z;
                // Comes after the new zoom is stored, so that the crop is clamped at the size it
                // now has.
                v.clamp_crop(ops::picture_bounds(app));
                return changed::saved_outputs | changed::preview;
            }
        },
        intent);
}

}  // namespace app::panels::frame_overlays
