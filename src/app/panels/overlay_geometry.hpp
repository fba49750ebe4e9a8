// Where the picture's overlays sit on screen: text boxes with their grips
// and hit order, the crop wireframes of the ticked frame sizes, the dimming
// around the active one, and the results of dragging either. No drawing.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <vector>

#include "app/state/preview.hpp"
#include "app/state/text_overlays.hpp"
#include "engine/framing/framing.hpp"
#include "engine/overlay/overlay.hpp"

namespace app::panels::overlay_geometry {

struct Point {
    float x = 0, y = 0;
};
struct Rect {
    float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    float w() const { return x1 - x0; }
    float h() const { return y1 - y0; }
    bool contains(Point p) const { return p.x >= x0 && p.x <= x1 && p.y >= y0 && p.y <= y1; }
    Rect grown(float d) const { return {x0 - d, y0 - d, x1 + d, y1 + d}; }
    bool operator==(const Rect&) const = default;
};

inline constexpr float grip_reach = 8;
inline constexpr float snap_px = 6;

// A text box on the picture R of aspect a (source width / height).
Rect text_rect(const TextBox& box, const Rect& picture, float aspect);
// The six grips of a box in hit order: corners TL, TR, BL, BR, then the
// middles of the left and right sides, on the box grown by 3.
struct GripPoint {
    Point at;
    Grip grip;
};
std::array<GripPoint, 6> grips(const Rect& box);

struct TextHit {
    std::size_t index = 0;
    Grip grip;
    bool operator==(const TextHit&) const = default;
};
// The selected box's nearest grip within reach, else the topmost body.
std::optional<TextHit> text_hit(const std::vector<TextBox>& texts, std::optional<std::size_t> selected,
                                const Rect& picture, float aspect, Point p);

// The box of a running drag with the pointer at p, and whether it was
// snapped to the picture's horizontal centre (moves only).
struct DraggedText {
    TextBox box;
    bool snapped = false;
};
DraggedText drag_text(const TextDrag& drag, const Rect& picture, float aspect, Point p);

// One crop wireframe: the frame size's index, its rectangle on screen and
// whether it can be moved and zoomed.
struct Wire {
    std::size_t variant = 0;
    Rect rect;
    bool hoverable = false;
};
// Every ticked framable frame size, largest on screen first.
std::vector<Wire> wireframes(const std::vector<framing::FrameVariant>& variants, const framing::PictureBounds& bounds,
                             const Rect& picture);
// The smallest hoverable wire under p: its position in `wires`.
std::optional<std::size_t> wire_at(const std::vector<Wire>& wires, Point p);

// The crop after a drag from `press` to p, starting from the crop at the press.
framing::CropBox dragged_crop(const framing::FrameVariant& variant, const CropDrag& drag, Point p,
                              const Rect& picture, const framing::PictureBounds& bounds);
// One wheel step; none when the step is too small to count.
std::optional<float> wheel_zoom(float zoom, float dy);

// The dimmed bands of R around the active wire A, each only when it has area.
std::vector<Rect> dim_bands(const Rect& picture, const Rect& active);
// A wire's rectangle as painted: inside R shrunk by 2.
Rect painted(const Rect& wire, const Rect& picture);
// The label's box of the i-th wire in paint order.
Rect label_box(const Rect& painted_wire, std::size_t i, float text_w, float text_h);

}  // namespace app::panels::overlay_geometry
