// The rows of the encode settings for a GIF or WebP animation: frame rate,
// looping, then WebP's quality, effort and lossless tick or GIF's palette
// size, dithering and palette source.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <variant>
#include <vector>

#include "app/state/change.hpp"
#include "app/state/video_editor_app.hpp"

namespace app::panels::animation_settings {

// Widget values as the state takes them: none when not a finite number.
std::optional<double> anim_fps_value(double typed);  // 1 to 60, two decimals
// A whole number clamped to lo..hi.
std::uint32_t whole_in(int typed, std::uint32_t lo, std::uint32_t hi);

inline constexpr std::array<std::string_view, 4> gif_dither_labels{"Sierra2 4A (default)", "Floyd-Steinberg",
                                                                   "Bayer (ordered)", "None (smallest)"};
inline constexpr std::array<std::string_view, 3> gif_palette_labels{"Whole clip (default)", "Moving parts",
                                                                    "Per frame (largest)"};

struct View {
    bool webp = false;  // else GIF
    double anim_fps = 15;
    bool anim_loop = true;
    std::uint32_t webp_quality = 75, webp_effort = 4, gif_colors = 256;
    bool webp_lossless = false;
    std::size_t gif_dither = 0, gif_palette = 0;
};

namespace intent {
struct AnimFps { double fps; };
struct AnimLoop { bool on; };
struct WebpQuality { std::uint32_t value; };
struct WebpEffort { std::uint32_t value; };
struct WebpLossless { bool on; };
struct GifColors { std::uint32_t value; };
struct GifDither { std::size_t index; };
struct GifPalette { std::size_t index; };
}  // namespace intent

using Intent = std::variant<intent::AnimFps, intent::AnimLoop, intent::WebpQuality, intent::WebpEffort,
                            intent::WebpLossless, intent::GifColors, intent::GifDither, intent::GifPalette>;

View view(const VideoEditorApp& app);
// A value equal to the stored one changes nothing.
Change apply(VideoEditorApp& app, const Intent& intent);
std::vector<Intent> draw(const View& view);

}  // namespace app::panels::animation_settings
