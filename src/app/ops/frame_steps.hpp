// The update loop's steps that drive the preview engine, the black-bar
// measurement and the overlay fonts.
#pragma once

#include <span>
#include <vector>

#include "app/state/video_editor_app.hpp"

namespace app::ops {

// Keeps the black-bar measurement in step with the open file and IN/OUT:
// takes a result, drops a measurement of another file, and measures again
// after IN or OUT moved (not during a trim-marker drag) when some frame size
// trims bars, carrying the last result meanwhile.
void keep_bars_in_step(VideoEditorApp& app);
// The player (its end point follows OUT), stepping, track gains, then the
// thumbnails and the scrub decoder.
void poll_preview(VideoEditorApp& app);
// The characters the preview bakes for a typeface, ascending: the space,
// then printable ASCII and every character of the boxes set in it, of those
// it has.
std::vector<char32_t> overlay_glyphs(const Typeface& face, std::span<const TextBox> texts);
// Registers each new typeface of the text boxes with the interface fonts,
// and bakes again when a box uses a character its typeface has that is not
// baked yet (one install and one repaint in a frame that needs any).
void register_overlay_fonts(VideoEditorApp& app);
// Shows the exact still awaited after a seek once it is decoded; arrives
// with opening media.
void settle_pending_still(VideoEditorApp& app);
// Tells the scrub decoder which frame the end of this frame wants: the
// dragged marker, the playhead, a pending still, the hovered time, or none.
void send_scrub_request(VideoEditorApp& app);

}  // namespace app::ops
