#include "app/shell/shortcuts.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "base/time_code.hpp"
#include "app/ops/edit.hpp"
#include "app/ops/playback.hpp"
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

std::optional<double> source_step_target(const media::FrameTimes& times, double position, bool back) {
    if (times.frames.empty()) return std::nullopt;
    // Seeks go to whole milliseconds and show the first frame at or after
    // them; a frame time is printed to the microsecond.
    const double at = std::round(position * 1000.0) / 1000.0 - 1e-6;
    const std::optional<double> shown = times.frame_after(at);
    std::optional<double> target;
    if (back) {
        target = times.frame_before(shown ? *shown : at);
        if (!target) return 0.0;
    } else {
        if (shown) target = times.frame_after(*shown);
        if (!target) target = shown ? *shown : times.frames.back();
    }
    // Just before the frame, as `frame_time` does, so that the exact seek lands on it.
    return std::fmax(*target - 0.0015, 0.0);
}

namespace {

// The open file's frame times once they are scanned; none while the scan
// runs, when the file needs none, or when the scan found nothing.
const media::FrameTimes* source_frame_times(const VideoEditorApp& app) {
    if (!app.session.frame_index) return nullptr;
    const media::FrameTimes* times = app.session.frame_index->ready();
    return times && !times->frames.empty() ? times : nullptr;
}

void step_by_time(VideoEditorApp& app, bool back) {
    if (!app.session.media) return;
    const player::VideoPlayer& player = app.preview.player;
    // A constant-rate source's frames are on the grid (and an MPEG-PS scan
    // lists most frames at their decode times only).
    const media::FrameTimes* times = app.session.media->variable_rate ? source_frame_times(app) : nullptr;
    if (times) return ops::seek(app, *source_step_target(*times, player.position, back));
    ops::seek(app, step_target(player.position, app.session.media->duration, player.fps, player.start, back));
}

// The live decode runs on the nominal grid, which repeats the frames of a
// variable-rate source: step over its own frame times instead.
bool steps_by_source_frames(const VideoEditorApp& app) {
    return app.session.media && app.session.media->variable_rate && source_frame_times(app);
}

struct Apply {
    VideoEditorApp& app;

    // Deleting a box settles its own change.
    Change operator()(const shortcut::DeleteText& d) const {
        ops::delete_text(app, d.index);
        return changed::nothing;
    }
    Change operator()(const shortcut::Deselect&) const {
        app.text.selected_text.reset();
        return changed::nothing;
    }
    Change operator()(const shortcut::StopAtIn&) const {
        app.preview.player.stop();
        ops::seek(app, app.session.in_secs);
        return changed::nothing;
    }
    Change operator()(const shortcut::InHere&) const {
        Session& session = app.session;
        const double position = app.preview.player.position;
        const double before_out = session.out_secs - 0.001;
        // fmin: a NaN OUT leaves the position.
        session.in_secs = std::fmax(0.0, std::fmin(position, before_out));
        if (std::isnan(session.in_secs)) session.in_secs = 0;
        session.in_text = time_code::format_duration(session.in_secs);
        return changed::outputs;  // IN is not a setting
    }
    Change operator()(const shortcut::OutHere&) const { return ops::set_out_here(app); }
    Change operator()(const shortcut::TogglePlay&) const {
        ops::toggle_play(app);
        return changed::nothing;
    }
    Change operator()(const shortcut::Step& s) const {
        if (s.back || app.preview.pending_still || steps_by_source_frames(app)) {
            step_by_time(app, s.back);
            return changed::nothing;
        }
        switch (app.preview.player.step_on(app.ctx)) {
            case player::StepOutcome::Shown: break;
            case player::StepOutcome::NotReady: app.preview.stepping = true; break;
            case player::StepOutcome::NothingToStep: step_by_time(app, false); break;
        }
        return changed::nothing;
    }
};

}  // namespace

Change apply(VideoEditorApp& app, const ShortcutIntent& intent) { return std::visit(Apply{app}, intent); }

}  // namespace app::shell
