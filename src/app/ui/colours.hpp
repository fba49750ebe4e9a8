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

// A fact about the source to heed (HDR).
inline constexpr Rgba source_amber{255, 200, 60};
// A meter with no reading, and one reading silence.
inline constexpr Rgba no_level_grey = grey(100);
inline constexpr Rgba silence_grey = grey(110);
// The note under a section's heading.
inline constexpr Rgba note_grey = grey(140);
// Greys of the preview and the timeline: an empty section's line, the
// selection's length, an exactly decoded frame's time.
inline constexpr Rgba empty_grey = grey(100);
inline constexpr Rgba readout_grey = grey(180);
inline constexpr Rgba exact_grey = grey(230);
// The text over an empty picture.
inline constexpr Rgba placeholder_grey = grey(80);
// A blank text box's hint and the frame of a box under the pointer, over the picture.
inline constexpr Rgba text_hint_grey{182, 182, 182, 120};
inline constexpr Rgba box_frame_grey{202, 202, 202, 150};
// The timeline's marks: the kept part between IN and OUT, the playhead, the ruler's times.
inline constexpr Rgba selection_blue{55, 120, 210};
inline constexpr Rgba playhead_yellow{255, 220, 60};
inline constexpr Rgba ruler_grey = grey(90);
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
