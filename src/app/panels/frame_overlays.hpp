// The editing surface over the preview picture: text boxes and crop
// wireframes, drawn and dragged, and the right-click menu.
#pragma once

#include "app/panels/overlay_geometry.hpp"
#include "app/state/video_editor_app.hpp"
#include "toolkit/frame.hpp"

namespace app::panels {

// Once per frame, with the rectangle the picture occupies.
void frame_overlays(VideoEditorApp& app, toolkit::Frame& frame, const overlay_geometry::Rect& picture);

}  // namespace app::panels
