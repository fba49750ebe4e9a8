// The timeline section's view and the changes it asks for. The drawing
// reports what the pointer did; apply turns it into the view, IN and OUT,
// the playhead, the awaited still and the hovered time. It never decodes:
// the loop's last step sends the scrub request.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "app/panels/timeline_layout.hpp"
#include "app/state/change.hpp"
#include "app/state/video_editor_app.hpp"
#include "engine/ports/gui_context.hpp"

namespace app::panels::timeline {

namespace layout = timeline_layout;

struct View {
    bool has_media = false;
    double duration = 0;
    double fps = 25;
    double in_secs = 0, out_secs = 0, playhead = 0;
    TimelineView window;  // kept within the file
    bool zoomed = false;  // the view shows less than the whole file
    std::string zoom_text;
    bool show_filmstrip = true;
    bool show_hover_preview = true;
    float strip = layout::plain_bar_h;
    ScrubTarget dragging = ScrubTarget::Hover;
    std::optional<double> hover_time;
    bool grip_held = false;     // the strip's grip is being dragged
    std::string in_text, out_text;
    std::string duration_text;  // "Duration: …"
    // The thumbnail cache's shape.
    float thumb_aspect = 16.0f / 9.0f;
    double thumbs_duration = 0;
    std::uint8_t max_level = 0;
    bool thumbs_in_flight = false;
};
View view(const VideoEditorApp& app);

// The pictures the strip and the pop-up show. Which tiles those are depends
// on the width measured while drawing, so the drawing asks for them here;
// asking for tiles the cache lacks starts their decodes.
struct PopupPicture {
    ports::TextureHandle texture;  // null: an empty frame
    bool exact = false;            // the scrub frame of exactly that time
};
class Pictures {
public:
    explicit Pictures(Preview& preview, ports::ContextHandle context)
        : preview_(preview), context_(std::move(context)) {}
    ports::TextureHandle tile(std::uint32_t index, std::uint8_t level);
    // Asks for the tiles first..last; how many of them are ready, of how many.
    std::pair<std::uint64_t, std::uint64_t> request(std::uint8_t level, std::uint32_t first, std::uint32_t last);
    PopupPicture popup(double t, std::uint8_t level);

private:
    Preview& preview_;
    ports::ContextHandle context_;
};

// Geometry in an intent is the drawing's; apply puts the current view in it,
// so earlier intents of the same frame (a zoom, a pan) count.
struct Laid { float strip; };  // feedback: the bar was laid out with this strip
struct Fit {};
struct ShowFilmstrip { bool on; };
struct ShowHoverPreview { bool on; };
struct Zoom { double anchor; double factor; };
struct Pan { double seconds; };
struct OverviewPress { double t; };
struct FollowPlayhead { bool overview_dragged; };  // once a frame, before the presses
struct Press { float x; layout::Geometry g; };     // a drag on the strip began at x
struct ClickSeek { float x; layout::Geometry g; };
struct DragTo { float x; layout::Geometry g; double dt; };
struct Release {};
struct Hover { std::optional<float> x; layout::Geometry g; };  // none: the pointer is elsewhere
struct ThumbLevel { std::uint8_t level; };
struct TypeIn { std::string text; };
struct TypeOut { std::string text; };
struct ApplyTimes {};
struct GripStart {};
struct GripDrag { float dy; };
struct GripEnd {};
struct GripReset {};
struct GripGone {};  // the grip is not drawn: a drag of it ends unsaved
using Intent = std::variant<Laid, Fit, ShowFilmstrip, ShowHoverPreview, Zoom, Pan, OverviewPress, FollowPlayhead,
                            Press, ClickSeek, DragTo, Release, Hover, ThumbLevel, TypeIn, TypeOut, ApplyTimes,
                            GripStart, GripDrag, GripEnd, GripReset, GripGone>;

// Edge scrolling asks for the next frame itself: it goes on while the
// pointer rests.
Change apply(VideoEditorApp& app, const Intent& intent);

}  // namespace app::panels::timeline
