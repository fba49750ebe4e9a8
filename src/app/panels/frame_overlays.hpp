// The editing surface over the preview picture: text boxes and crop
// wireframes, picked, dragged and zoomed, and the right-click menu. The
// drawing reads the pointer, `read` turns it into intents, apply changes
// the boxes and crops, and the view says what to paint. No drawing here.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "app/panels/overlay_geometry.hpp"
#include "app/state/change.hpp"
#include "app/state/video_editor_app.hpp"

namespace toolkit {
class Frame;
}

namespace app::panels::frame_overlays {

namespace og = overlay_geometry;

// What the pointer does over the picture this frame.
struct Pointer {
    std::optional<og::Point> at;     // the pointer, when over the window
    std::optional<og::Point> press;  // where the primary button went down, while held
    bool hovered = false;
    bool clicked = false;
    bool double_clicked = false;
    bool right_clicked = false;
    bool drag_started = false;
    bool dragged = false;  // held past the drag threshold
    float wheel = 0;       // this frame's vertical wheel
};

enum class Cursor { Arrow, Grab, Grabbing, ResizeHorizontal, ResizeNwSe, ResizeNeSw };

struct WireShape {
    og::Wire wire;
    og::Rect painted;   // inside the picture
    std::string label;  // "name  WxH"
    float zoom = 1;
    bool active = false;
};

struct View {
    bool shown = false;  // a picture to edit
    og::Rect picture;
    float aspect = 1;    // the source's width over height
    bool texts_shown = false;  // the output has a picture to put text on
    std::vector<TextBox> texts;
    std::optional<std::size_t> selected;
    std::optional<og::TextHit> hover;  // the box under the pointer
    bool text_dragging = false;
    bool centre_snap = false;  // paint the centre guide
    std::vector<WireShape> wires;
    std::optional<std::size_t> hovered_wire;  // position in `wires`
    std::optional<std::size_t> active_wire;   // position in `wires`: dragged, else hovered
    bool crop_dragging = false;
    std::vector<og::Rect> dim_bands;  // around the active wire
    std::optional<Cursor> cursor;
};

// Whether the picture at `picture` can carry overlays at all.
bool editable(const VideoEditorApp& app, const og::Rect& picture);
View view(const VideoEditorApp& app, const og::Rect& picture, const Pointer& pointer);

// The right-click menu opens at a point of the picture (fractions), on a box or not.
struct OpenMenu {
    std::array<float, 2> at;
    std::optional<std::size_t> text;
};
struct Select { std::optional<std::size_t> text; };
struct EditText { std::size_t text; };  // a double click: select and focus its field
// A drag by a grip (moving by the body, resizing by the others) began at `press`.
struct TextDragStart {
    std::size_t text;
    Grip grip;
    og::Point press;
};
struct TextDragMove {
    og::Point to;
    og::Rect picture;
};
struct TextDragEnd {};
// A drag began on the picture: on a wire's frame size, or on none.
struct CropDragStart {
    std::optional<std::size_t> variant;
    og::Point press;
};
struct CropDragMove {
    og::Point to;
    og::Rect picture;
};
struct CropDragEnd {};
struct CropDragLost {};  // no wire is left to drag
struct WheelZoom {
    std::size_t variant;
    float dy;
};
using Intent = std::variant<OpenMenu, Select, EditText, TextDragStart, TextDragMove, TextDragEnd, CropDragStart,
                            CropDragMove, CropDragEnd, CropDragLost, WheelZoom>;

// What the pointer asks of the surface the view shows. Texts are tested
// before wires: a box under the pointer or dragged keeps the wires idle.
std::vector<Intent> read(const View& view, const Pointer& pointer);

// Drag moves report `changed::drag`; a text drag's end rebuilds the jobs, a
// crop drag's end and a wheel step rebuild and save.
Change apply(VideoEditorApp& app, const Intent& intent);

// Once per frame, with the rectangle the picture occupies.
void show(VideoEditorApp& app, toolkit::Frame& frame, const og::Rect& picture);

}  // namespace app::panels::frame_overlays
