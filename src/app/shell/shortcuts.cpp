#include "app/shell/shortcuts.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "base/time_code.hpp"
#include "app/ops/playback.hpp"
#include "app/ops/regenerate.hpp"
#include "app/ops/seek.hpp"
#include "app/ops/texts.hpp"
#include "engine/media/media.hpp"
#include "engine/preview/frame_numbers.hpp"

namespace app::shell {

std::vector<ShortcutIntent> shortcut_intents(const ShortcutKeys& keys, bool file_open,
                                             std::optional<std::size_t> selected_text) {
    std::vector<ShortcutIntent> out;
    if (keys.text_focus) return out;
    if (selected_text) {
        if (keys.del) out.emplace_back(shortcut::DeleteText{*selected_text});
        else if (keys.escape) out.emplace_back(shortcut::Deselect{});
    }
    if (!file_open) return out;
    if (keys.ctrl_space) out.emplace_back(shortcut::StopAtIn{});
    if (keys.ctrl_left) out.emplace_back(shortcut::InHere{});
    if (keys.ctrl_right) out.emplace_back(shortcut::OutHere{});
    if (keys.space) out.emplace_back(shortcut::TogglePlay{});
    if (keys.left || keys.right) out.emplace_back(shortcut::Step{keys.left});
    return out;
}

double step_target(double position, double duration, double fps, double start, bool back) {
    const std::int64_t last = std::max<std::int64_t>(frame_index_at(duration, start, fps), 1) - 1;
    const std::int64_t at = frame_index_at(position, start, fps);
    const std::int64_t n = back ? at - 1 : (at == std::numeric_limits<std::int64_t>::max() ? at : at + 1);
    if (n <= 0) return 0;
    return frame_time(std::min(n, last), start, fps);
}

namespace {

void step_by_time(VideoEditorApp& app, bool back) {
    if (!app.session.media) return;
    const player::VideoPlayer& player = app.preview.player;
    ops::seek(app, step_target(player.position, app.session.media->duration, player.fps, player.start, back));
}

struct Apply {
    VideoEditorApp& app;

    void operator()(const shortcut::DeleteText& d) const { ops::delete_text(app, d.index); }
    void operator()(const shortcut::Deselect&) const { app.text.selected_text.reset(); }
    void operator()(const shortcut::StopAtIn&) const {
        app.preview.player.stop();
        ops::seek(app, app.session.in_secs);
    }
    void operator()(const shortcut::InHere&) const {
        Session& session = app.session;
        const double position = app.preview.player.position;
        const double before_out = session.out_secs - 0.001;
        // fmin: a NaN OUT leaves the position.
        session.in_secs = std::fmax(0.0, std::fmin(position, before_out));
        if (std::isnan(session.in_secs)) session.in_secs = 0;
        session.in_text = time_code::format_duration(session.in_secs);
        ops::regenerate_command(app);
    }
    void operator()(const shortcut::OutHere&) const { ops::set_out_here(app); }
    void operator()(const shortcut::TogglePlay&) const { ops::toggle_play(app); }
    void operator()(const shortcut::Step& s) const {
        if (s.back || app.preview.pending_still) return step_by_time(app, s.back);
        switch (app.preview.player.step_on(app.ctx)) {
            case player::StepOutcome::Shown: break;
            case player::StepOutcome::NotReady: app.preview.stepping = true; break;
            case player::StepOutcome::NothingToStep: step_by_time(app, false); break;
        }
    }
};

}  // namespace

void apply(VideoEditorApp& app, const ShortcutIntent& intent) { std::visit(Apply{app}, intent); }

}  // namespace app::shell
