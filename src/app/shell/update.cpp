/*
 * Runs one frame over the shared app state. What happened since the last frame is taken in first,
 * then the keys act, and the panels and windows draw after that, so they show a shortcut's effect
 * in the same frame. The scrub request goes out after drawing.
 */
#include "app/shell/update.hpp"

#include "app/ops/frame_steps.hpp"
#include "app/ops/edit.hpp"
#include "app/ops/regenerate.hpp"
#include "app/panels/sections.hpp"
#include "app/ops/run_events.hpp"
#include "app/ops/texts.hpp"
#include "app/ops/tool_check.hpp"
#include "app/settings/autosave.hpp"
#include "app/shell/shortcuts.hpp"

namespace app::shell {

void update(VideoEditorApp& app, toolkit::Frame& frame) {
    autosave_if_due(app, frame.input().pointer_held);  //  1
    ops::drain_run_events(app);                        //  2
    ops::take_tool_probe(app);                         //  3
    handle_file_drop(app, frame);              //  4
    ops::keep_bars_in_step(app);                       //  5
    ops::adopt_frame_index(app);                       //  5
    ops::poll_preview(app);                            //  6
    ops::register_overlay_fonts(app);                  //  7
    app.preview.hover_time.reset();                    //  8: the timeline sets it again while drawn
    apply_shortcuts(app, frame.input());               //  8
    draw_panels(app, frame);                           //  9
    draw_windows(app, frame);                          // 10
    if (!app.text.texts.empty()) ops::drop_blank_text(app);  // 11
    ops::send_scrub_request(app);                      // 12
    // The autosave at the top ran before this frame's edits, so the next update is the earliest
    // that can save them.
    wake_for_save(app, frame.input().pointer_held);    // the save of this frame's edits
}

void apply_shortcuts(VideoEditorApp& app, toolkit::Input& input) {
    using toolkit::Key;
    ShortcutKeys keys;
    keys.text_focus = input.text_focus;
    if (keys.text_focus) return;
    // Delete and Escape are only read: a field drawn later may want them.
    keys.del = input.pressed(Key::Delete);
    keys.escape = input.pressed(Key::Escape);
    // With no file open the Ctrl combinations stay in the input unconsumed, and shortcut_intents
    // returns before it looks at these keys.
    if (app.session.media) {
        // Consuming must come before the plain reads below: otherwise Ctrl+Right would give both
        // OutHere and a Step.
        keys.ctrl_space = input.consume(toolkit::ctrl, Key::Space);
        keys.ctrl_left = input.consume(toolkit::ctrl, Key::Left);
        keys.ctrl_right = input.consume(toolkit::ctrl, Key::Right);
        keys.space = input.pressed(Key::Space);
        keys.left = input.pressed(Key::Left);
        keys.right = input.pressed(Key::Right);
    }
    ops::apply_intents(app, shortcut_intents(keys, app.session.media.has_value(), app.text.selected_text), apply);
}
void draw_windows(VideoEditorApp& app, toolkit::Frame& frame) {
    if (app.windows.show_presets) windows::audio_defaults_window(app, frame);
    if (app.windows.show_frame_sizes) windows::frame_sizes_window(app, frame);
    // The selection itself opens this window, with no flag of its own, so a Deselect applied
    // earlier in the frame already hides it.
    if (app.text.selected_text) windows::text_window::show(app, frame);
    if (app.windows.show_about) windows::about_window(app, frame);
    if (app.windows.show_paths) windows::ffmpeg_paths_window(app, frame);
}

}  // namespace app::shell
