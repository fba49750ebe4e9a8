/*
 * Holds the logic behind the text window, apart from its drawing. view copies the selected box
 * into a View, in_order sorts the frame's intents, and apply carries out one of them and reports
 * what changed. A box stores its size as a fraction of the frame height, so view turns it into
 * pixels and apply turns pixels back, both through frame_height.
 */
#include "app/windows/text_window.hpp"

#include <algorithm>
#include <cmath>

#include "app/ops/regenerate.hpp"
#include "app/ops/texts.hpp"
#include "app/panels/preview_menu.hpp"
#include "app/state/choices.hpp"
#include "base/text.hpp"
#include "engine/fonts/fonts.hpp"

namespace app::windows::text_window {

std::uint32_t frame_height(const VideoEditorApp& app) {
    if (!app.session.media) return 1080;
    // The lower limit of 2 also means apply never divides by zero.
    return std::max<std::uint32_t>(app.session.media->height, 2);
}

std::array<int, 2> size_bounds(std::uint32_t height) {
    const double h = height;
    // At 1080 the ends are 16 (from 16.2) and 432. At a height of 2 both round down to 0 and are
    // raised to 1, which keeps lo <= hi as std::clamp requires. The 1e-9 stops a product just
    // under a whole number from losing a pixel.
    const int lo = std::max(1, numeric::saturate<int>(std::floor(0.015 * h)));
    const int hi = std::max(lo, numeric::saturate<int>(std::floor(0.4 * h + 1e-9)));
    return {lo, hi};
}

std::optional<View> view(const VideoEditorApp& app) {
    const auto& t = app.text;
    if (!t.selected_text || *t.selected_text >= t.texts.size()) return std::nullopt;
    const TextBox& box = t.texts[*t.selected_text];
    View v;
    v.index = *t.selected_text;
    v.mp3 = ops::output_mode(app).is<OutputMode::AudioOnly>();
    // True until field_edits has recorded the newly selected box.
    v.other_box = t.field_box != t.selected_text;
    v.text = box.text;
    v.typeface = box.typeface;
    v.font_search = t.font_search;
    v.font_error = t.font_error;
    v.focus_text = t.focus_text;
    const std::uint32_t h = frame_height(app);
    const auto [lo, hi] = size_bounds(h);
    v.min_px = lo;
    v.max_px = hi;
    // A size of 0.05 at height 1080 is shown as 54.
    v.size_px = std::clamp(numeric::saturate<int>(std::lround(double(box.size) * h)), lo, hi);
    v.rgb = box.rgb;
    v.align = box.align;
    v.outline = box.outline;
    v.background = box.background;
    return v;
}

void field_edits(VideoEditorApp& app, std::size_t index) {
    auto& t = app.text;
    if (index < t.texts.size()) {
        t.field_box = index;
        return;
    }
    t.selected_text.reset();
    t.field_box.reset();
}

std::vector<Intent> in_order(std::vector<Intent> intents) {
    // Two passes are needed: Close, SetText, Delete becomes SetText, Close, Delete, and the second
    // pass then moves Close to the end. Being stable, they leave the edits in the order they were
    // made.
    std::stable_partition(intents.begin(), intents.end(), [](const Intent& i) {
        return !std::holds_alternative<Delete>(i) && !std::holds_alternative<Close>(i);
    });
    std::stable_partition(intents.begin(), intents.end(), [](const Intent& i) { return !std::holds_alternative<Close>(i); });
    return intents;
}

Change apply(VideoEditorApp& app, std::size_t index, const Intent& intent) {
    auto& t = app.text;
    if (index >= t.texts.size()) return changed::nothing;
    TextBox& box = t.texts[index];
    bool edited = false;
    Change out = changed::nothing;
    // The chain has no final else, so a new intent without a branch would compile and do nothing.
    std::visit(
        [&](const auto& i) {
            using I = std::decay_t<decltype(i)>;
            if constexpr (std::is_same_v<I, SetText>) {
                if (box.text != i.text) box.text = i.text, edited = true;
            } else if constexpr (std::is_same_v<I, PickFont>) {
                auto loaded = fonts::load(i.path);
                if (loaded) {
                    const Typeface* face = loaded.value();
                    // Faces are compared by path, so picking the same font again is no edit to the
                    // box, yet it still becomes the preferred one. If loading fails, the box keeps
                    // its face and only the error is stored.
                    if (!box.typeface || box.typeface->path != face->path) box.typeface = face, edited = true;
                    // The next new box uses it, and it is saved.
                    app.prefs.text_font = face;
                    t.font_error.reset();
                    out |= changed::settings;
                } else {
                    t.font_error = loaded.error();
                }
            } else if constexpr (std::is_same_v<I, SetFontSearch>) {
                t.font_search = i.text;
            } else if constexpr (std::is_same_v<I, SetSize>) {
                const float size = float(double(i.px) / frame_height(app));
                if (std::isfinite(size) && size != box.size) box.size = size, edited = true;
            } else if constexpr (std::is_same_v<I, SetColour>) {
                if (box.rgb != i.rgb) box.rgb = i.rgb, edited = true;
            } else if constexpr (std::is_same_v<I, SetAlign>) {
                if (box.align != i.align) box.align = i.align, edited = true;
            } else if constexpr (std::is_same_v<I, SetOutline>) {
                if (box.outline != i.on) box.outline = i.on, edited = true;
            } else if constexpr (std::is_same_v<I, SetBackground>) {
                if (box.background != i.on) box.background = i.on, edited = true;
            } else if constexpr (std::is_same_v<I, FocusTaken>) {
                t.focus_text = false;
            } else if constexpr (std::is_same_v<I, Delete>) {
                // `edited` stays false here, so the reference `box` is not used again after the
                // deletion.
                ops::delete_text(app, index);
            } else if constexpr (std::is_same_v<I, Close>) {
                t.selected_text.reset();
                t.field_box.reset();
            }
        },
        intent);
    // Reached only when a value really differed, so repeating the current setting does not mark
    // the outputs as changed.
    if (edited) {
        box.clamp(panels::preview_menu::picture_aspect(app));
        out |= changed::outputs;
    }
    return out;
}

}  // namespace app::windows::text_window
