/*
 * Assembles the state in one fixed order and hands its ownership to the caller, with the slow work
 * either done here or left for a later call.
 */
#include "app/ops/start_up.hpp"

#include "app/ops/tool_check.hpp"
#include "app/settings/autosave.hpp"
#include "app/settings/config_mapping.hpp"
#include "engine/fonts/fonts.hpp"

namespace app::ops {

std::unique_ptr<VideoEditorApp> start_up(const StartUp& start) {
    if (start.context && !start.fonts_installed) start.context->set_fonts(fonts::ui_definitions());
    if (!start.background_later) fonts::warm_up();
    auto app = std::make_unique<VideoEditorApp>();
    apply_config(read_settings(start.config), *app);
    app->ctx = start.context;
    app->preview.player.open_audio_output = start.audio_output;
    // Comes after the settings and the context are in place, because the check copies both from
    // the state.
    if (!start.background_later) start_tool_check(*app);
    return app;
}

void start_background_work(VideoEditorApp& app) {
    fonts::warm_up();
    start_tool_check(app);
}

}  // namespace app::ops
