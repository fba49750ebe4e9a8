// The update loop's steps that drive the preview engine, the black-bar
// measurement and the overlay fonts. Each arrives with the feature that
// needs it; the loop's order is fixed already.
#pragma once

#include "app/state/video_editor_app.hpp"

namespace app::ops {

// Keeps the black-bar measurement in step with the open file and IN/OUT.
void keep_bars_in_step(VideoEditorApp& app);
// The player, its stepping, track gains, thumbnails and the scrub decoder.
void poll_preview(VideoEditorApp& app);
// Registers the typefaces of the text boxes with the interface fonts.
void register_overlay_fonts(VideoEditorApp& app);
// Removes text boxes left blank.
void drop_blank_text(VideoEditorApp& app);
// Tells the scrub decoder which frame the end of this frame wants.
void send_scrub_request(VideoEditorApp& app);

}  // namespace app::ops
