/*
 * Translates between the stored encode choices and the rows that edit them: a view is copied out,
 * and each intent is checked and stored on its own. The limits are enforced here whatever the
 * widget allowed, so the stored values stay in range for an intent from any source.
 */
#include "app/panels/animation_settings.hpp"

#include <algorithm>
#include <cmath>

#include "app/ops/regenerate.hpp"
#include "app/state/choices.hpp"

namespace app::panels::animation_settings {

std::optional<double> anim_fps_value(double typed) {
    // Refused first, because std::clamp lets a NaN through. Otherwise 23.976 becomes 2398
    // hundredths, so 23.98, and 75 becomes 60; the bounds are whole numbers, so rounding can't
    // step outside them.
    if (!std::isfinite(typed)) return std::nullopt;
    return std::round(std::clamp(typed, 1.0, 60.0) * 100.0) / 100.0;
}

std::uint32_t whole_in(int typed, std::uint32_t lo, std::uint32_t hi) {
    // Compared in 64 bits, so -5 in a range of 0 to 100 gives 0 instead of wrapping to a huge
    // unsigned number.
    return static_cast<std::uint32_t>(std::clamp<std::int64_t>(typed, lo, hi));
}

View view(const VideoEditorApp& app) {
    const EncodeChoices& e = app.encode;
    View v;
    v.webp = ops::output_mode(app).is<OutputMode::WebP>();
    v.anim_fps = e.anim_fps;
    v.anim_loop = e.anim_loop;
    v.webp_quality = e.webp_quality;
    v.webp_effort = e.webp_effort;
    v.webp_lossless = e.webp_lossless;
    v.gif_colors = e.gif_colors;
    v.gif_dither = e.gif_dither;
    v.gif_palette = e.gif_palette;
    return v;
}

namespace {

struct Apply {
    EncodeChoices& e;

    Change operator()(const intent::AnimFps& i) {
        const auto fps = anim_fps_value(i.fps);
        return fps ? store_choice(e.anim_fps, *fps) : changed::nothing;
    }
    Change operator()(const intent::AnimLoop& i) { return store_choice(e.anim_loop, i.on); }
    Change operator()(const intent::WebpQuality& i) { return store_choice(e.webp_quality, std::min<std::uint32_t>(i.value, 100)); }
    Change operator()(const intent::WebpEffort& i) { return store_choice(e.webp_effort, std::min<std::uint32_t>(i.value, 6)); }
    Change operator()(const intent::WebpLossless& i) { return store_choice(e.webp_lossless, i.on); }
    Change operator()(const intent::GifColors& i) { return store_choice(e.gif_colors, std::clamp<std::uint32_t>(i.value, 4, 256)); }
    Change operator()(const intent::GifDither& i) {
        // An index has no nearest valid value, so one beyond the names is dropped, where the
        // numbers above are clamped.
        return i.index < gif_dither_names.size() ? store_choice(e.gif_dither, i.index) : changed::nothing;
    }
    Change operator()(const intent::GifPalette& i) {
        return i.index < gif_palette_names.size() ? store_choice(e.gif_palette, i.index) : changed::nothing;
    }
};

}  // namespace

Change apply(VideoEditorApp& app, const Intent& intent) { return std::visit(Apply{app.encode}, intent); }

}  // namespace app::panels::animation_settings
