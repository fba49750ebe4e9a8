#include "app/ops/frame_steps.hpp"

namespace app::ops {

void keep_bars_in_step(VideoEditorApp&) {}
void poll_preview(VideoEditorApp&) {}
void register_overlay_fonts(VideoEditorApp&) {}
void drop_blank_text(VideoEditorApp&) {}
void send_scrub_request(VideoEditorApp&) {}

}  // namespace app::ops
