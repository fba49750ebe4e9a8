// The bodies of the panels and windows, each drawn by its own unit. The
// layout calls the panel bodies inside the rectangles it cut; the update loop
// calls the windows after the panels.
#pragma once

#include "app/state/video_editor_app.hpp"
#include "toolkit/frame.hpp"

namespace app::panels {

namespace toolbar {
void show(VideoEditorApp& app, toolkit::Frame& frame);  // top panel
}
namespace bottom_bar {
void show(VideoEditorApp& app, toolkit::Frame& frame);  // bottom panel
}
void left_panel(VideoEditorApp& app, toolkit::Frame& frame);    // media information and the encode settings
void preview_section(VideoEditorApp& app, toolkit::Frame& frame);
void timeline_section(VideoEditorApp& app, toolkit::Frame& frame);
void command_editor_section(VideoEditorApp& app, toolkit::Frame& frame);
void queue_section(VideoEditorApp& app, toolkit::Frame& frame);

}  // namespace app::panels

namespace app::windows {

void audio_defaults_window(VideoEditorApp& app, toolkit::Frame& frame);
void frame_sizes_window(VideoEditorApp& app, toolkit::Frame& frame);
namespace text_window {
void show(VideoEditorApp& app, toolkit::Frame& frame);
}
void about_window(VideoEditorApp& app, toolkit::Frame& frame);
void ffmpeg_paths_window(VideoEditorApp& app, toolkit::Frame& frame);

}  // namespace app::windows
