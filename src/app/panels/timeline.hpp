// The timeline section's view and the changes it asks for. The drawing
// reports what the pointer did; apply turns it into the view, IN and OUT,
// the playhead, the awaited still and the hovered time. It never decodes:
// the loop's last step sends the scrub request.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "app/panels/timeline_layout.hpp"
#include "app/state/video_editor_app.hpp"

namespace app::timeline_panel {

struct View {
    bool has_media = false;
    double duration = 0;
    double fps = 25;
    double in_secs = 0, out_secs = 0, playhead = 0;
    TimelineView window;
    bool zoomed = false;  // the view shows less than the whole file
    std::string zoom_text;
    bool show_filmstrip = true;
    bool show_hover_preview = true;
    float strip = timeline::plain_bar_h;
    ScrubTarget dragging = ScrubTarget::Hover;
    std::string duration_text;  // "Duration: …"
};
View view(const VideoEditorApp& app);

struct Fit {};
struct ShowFilmstrip { bool on; };
struct ShowHoverPreview { bool on; };
struct Zoom { double anchor; double factor; };
struct Pan { double seconds; };
struct OverviewPress { double t; };
struct Press { float x; timeline::Geometry g; };        // a drag on the strip began at x
struct ClickSeek { double t; };
struct DragTo { float x; timeline::Geometry g; double dt; };
struct Release {};
struct Hover { std::optional<double> t; };
struct ThumbLevel { std::uint8_t level; };
struct ApplyTimes {};
struct GripStart {};
struct GripDrag { float dy; };
struct GripEnd {};
struct GripReset {};
using Intent = std::variant<Fit, ShowFilmstrip, ShowHoverPreview, Zoom, Pan, OverviewPress, Press, ClickSeek, DragTo,
                            Release, Hover, ThumbLevel, ApplyTimes, GripStart, GripDrag, GripEnd, GripReset>;

// What applying asked the frame for.
struct Applied {
    bool regenerate = false;
    bool repaint = false;  // edge scrolling goes on without pointer movement
};
Applied apply(VideoEditorApp& app, const Intent& intent, const ports::ContextHandle& context);

// The seek of a click or a playhead release: park, await the still, chase.
void seek(VideoEditorApp& app, double t, const ports::ContextHandle& context);

}  // namespace app::timeline_panel
