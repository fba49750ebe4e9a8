// The interface's colours: what a status, a mark or a hint is drawn in. Core
// code names them; the drawing code turns them into ImGui's types
// (app/ui/colours_draw.hpp).
#pragma once

#include <cstdint>

namespace app::ui {

// A colour as the drawing code takes it, premultiplied when translucent.
struct Rgba {
    std::uint8_t r = 0, g = 0, b = 0, a = 255;
    bool operator==(const Rgba&) const = default;
};

inline constexpr Rgba grey(std::uint8_t v) { return {v, v, v}; }

// Status: done, usable, IN.
inline constexpr Rgba green{80, 210, 100};
// Warnings and limits.
inline constexpr Rgba amber{235, 185, 70};
// Failures, problems, OUT.
inline constexpr Rgba red{220, 80, 80};
// Links and running work.
inline constexpr Rgba blue{100, 180, 255};
inline constexpr Rgba white{255, 255, 255};

// Greys, darkest first: hints, positions, captions, secondary lines, logs.
inline constexpr Rgba hint_grey = grey(120);
inline constexpr Rgba position_grey = grey(130);
inline constexpr Rgba caption_grey = grey(150);
inline constexpr Rgba detail_grey = grey(160);
inline constexpr Rgba log_grey = grey(190);

// A command edited by hand.
inline constexpr Rgba orange{255, 180, 50};
// Links inside windows.
inline constexpr Rgba link_blue{110, 170, 255};
// The bottom bar's About link, and hovered.
inline constexpr Rgba about_link{102, 158, 242};
inline constexpr Rgba about_link_hovered{140, 191, 255};
// A note that an overlay isn't exported.
inline constexpr Rgba soft_amber{230, 170, 60};
// More greys: second-rank hints and the windows' explanations.
inline constexpr Rgba faint_grey = grey(140);
inline constexpr Rgba body_grey = grey(170);

}  // namespace app::ui
