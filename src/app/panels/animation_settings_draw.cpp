/*
 * Draws the rows from a view and returns what the user changed in this frame as intents, without
 * touching the state. Each widget edits a local copy, and an intent is added only when ImGui
 * reports an edit, so an idle frame returns an empty list. The stored value comes back with the
 * next view, which is how a rounded or refused entry corrects itself on screen.
 */
#include "app/panels/animation_settings.hpp"
#include "app/panels/settings_rows_draw.hpp"
#include "imgui.h"

namespace app::panels::animation_settings {

std::vector<Intent> draw(const View& v) {
    using namespace settings_rows;
    std::vector<Intent> out;
    caption("Frame rate:",
            "Frames per second in the output.\nThe biggest lever on an animation's size — halving it roughly halves "
            "the file.\nBoth formats time frames in hundredths of a second, so rates that divide 100 evenly (10, "
            "12.5, 20, 25, 50) keep exact timing; others drift very slightly.");
    double fps = v.anim_fps;
    const double lo = 1, hi = 60;
    ImGui::SetNextItemWidth(combo_w);
    // The drag moves 0.25 per pixel. AlwaysClamp extends the limits to a number typed after
    // Ctrl+click, which ImGui would otherwise accept as it is.
    if (ImGui::DragScalar("##anim_fps", ImGuiDataType_Double, &fps, 0.25f, &lo, &hi, "%.2f fps",
                          ImGuiSliderFlags_AlwaysClamp))
        out.emplace_back(intent::AnimFps{fps});
    caption("Playback:", "Whether the animation repeats or stops on its last frame.");
    bool loop = v.anim_loop;
    if (ImGui::Checkbox("Loop forever", &loop)) out.emplace_back(intent::AnimLoop{loop});
    // ImGui's slider works on int while the choices are unsigned, so the value is converted on the
    // way in and whole_in brings it back within the same limits. The make argument wraps it in the
    // row's intent: moving the quality to 80 adds WebpQuality{80}. The width is set on each call
    // because it applies to the next widget only.
    auto slider = [&](const char* id, std::uint32_t value, int lo_i, int hi_i, auto make) {
        int n = static_cast<int>(value);
        ImGui::SetNextItemWidth(combo_w);
        if (ImGui::SliderInt(id, &n, lo_i, hi_i, "%d", ImGuiSliderFlags_AlwaysClamp))
            out.emplace_back(make(whole_in(n, static_cast<std::uint32_t>(lo_i), static_cast<std::uint32_t>(hi_i))));
    };
    // Only the current format's rows are drawn; the other format's choices stay stored for when it
    // is picked again.
    if (v.webp) {
        caption("Quality:",
                "libwebp's own 0-100 scale — higher is better and larger.\n75 is the encoder's default; 50 is still "
                "watchable for screen capture.\nIn lossless mode this trades encoding time against file size instead.");
        slider("##webp_quality", v.webp_quality, 0, 100, [](std::uint32_t n) { return intent::WebpQuality{n}; });
        caption("Effort:",
                "How hard libwebp looks for a smaller encoding (0-6).\nHigher costs encoding time only — the quality "
                "target is unchanged.");
        slider("##webp_effort", v.webp_effort, 0, 6, [](std::uint32_t n) { return intent::WebpEffort{n}; });
        // The tick box has no caption, so an empty item of the label width pushes it into the
        // widget column.
        ImGui::Dummy(ImVec2(label_w, 0));
        ImGui::SameLine();
        bool lossless = v.webp_lossless;
        if (ImGui::Checkbox("Lossless", &lossless)) out.emplace_back(intent::WebpLossless{lossless});
        tip("Every pixel exact, and far larger than lossy for camera footage.\nWorth it for screen recordings and flat "
            "graphics.", 0);
    } else {
        caption("Colours:",
                "Size of the palette built from this clip.\nGIF allows 256 at most; fewer colours means a smaller "
                "file and more banding in gradients.");
        // These limits match the ones apply clamps to, so the two have to change together.
        slider("##gif_colors", v.gif_colors, 4, 256, [](std::uint32_t n) { return intent::GifColors{n}; });
        caption("Dither:",
                "How colours the palette doesn't have are approximated.\nDithering hides banding but adds noise, "
                "which compresses badly — 'None' gives the smallest file and the flattest gradients.");
        // The index is a position in the label array, so the labels must keep the order of
        // gif_dither_names, against which apply checks it.
        if (auto i = list_combo("##gif_dither", gif_dither_labels, v.gif_dither)) out.emplace_back(intent::GifDither{*i});
        caption("Palette:",
                "Which pixels the palette (palettegen) is built from.\nWhole clip: one palette from every frame — the "
                "usual choice.\nMoving parts: one palette, weighted to what changes between frames, so a still "
                "background can't use up the colours the action needs. Often smaller for gameplay and screen "
                "recordings.\nPer frame: a new palette for every frame. The best colour, but each frame carries its "
                "own palette — commonly 5-10x the size.\nWith one palette, only the part of each frame that changed "
                "is re-dithered, so still areas don't shimmer and cost almost nothing.");
        if (auto i = list_combo("##gif_palette", gif_palette_labels, v.gif_palette))
            out.emplace_back(intent::GifPalette{*i});
    }
    return out;
}

}  // namespace app::panels::animation_settings
