// The per-frame update: the loop's twelve steps in their fixed order.
#pragma once

#include "app/state/video_editor_app.hpp"
#include "toolkit/frame.hpp"

namespace app::shell {

void update(VideoEditorApp& app, toolkit::Frame& frame);

// The steps that read the input or draw; they arrive with their panels.
// Paints the drop overlay while a file hovers; opens a dropped file.
void handle_file_drop(VideoEditorApp& app, toolkit::Frame& frame);
void apply_shortcuts(VideoEditorApp& app, toolkit::Input& input);
void draw_panels(VideoEditorApp& app, toolkit::Frame& frame);
void draw_windows(VideoEditorApp& app, toolkit::Frame& frame);

}  // namespace app::shell
