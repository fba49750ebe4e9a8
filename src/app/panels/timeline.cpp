#include "app/panels/timeline.hpp"

#include <algorithm>
#include <cmath>

#include "base/time_code.hpp"
#include "app/ops/output_names.hpp"
#include "app/ops/playback.hpp"
#include "app/state/choices.hpp"
#include "engine/media/media.hpp"

namespace app::timeline_panel {

View view(const VideoEditorApp& app) {
    View v;
    v.has_media = app.session.media.has_value();
    if (v.has_media) v.duration = app.session.media->duration;
    v.fps = std::max(app.preview.player.fps, 1.0);
    v.in_secs = app.session.in_secs;
    v.out_secs = app.session.out_secs;
    v.playhead = app.preview.player.position;
    v.window = app.view;
    v.zoomed = v.duration > 0 && app.view.span < 0.9999 * v.duration;
    v.zoom_text = timeline::zoom_text(v.duration / app.view.span);
    v.show_filmstrip = app.prefs.show_filmstrip;
    v.show_hover_preview = app.prefs.show_hover_preview;
    v.strip = timeline::strip_height(app.prefs.show_filmstrip, app.prefs.timeline_bar_h, app.layout.bar_room);
    v.dragging = app.preview.scrub_target;
    v.duration_text = "Duration: " + time_code::format_duration(std::max(app.session.out_secs - app.session.in_secs, 0.0));
    return v;
}

void seek(VideoEditorApp& app, double t, const ports::ContextHandle& context) {
    auto& player = app.preview.player;
    player.park(t);
    app.preview.pending_still = t;
    std::optional<double> anchor;
    if (player.shown_texture) anchor = player.shown_time;
    app.preview.scrub.chase(t, anchor, context);
    app.preview.scrub.pump(context);
    ops::settle_pending_still(app);
}

namespace {

void rewrite_times(VideoEditorApp& app) {
    app.session.in_text = time_code::format_duration(app.session.in_secs);
    app.session.out_text = time_code::format_duration(app.session.out_secs);
    const bool edited = std::any_of(app.outputs.jobs.begin(), app.outputs.jobs.end(),
                                    [](const OutputJob& j) { return j.edited; });
    // The name follows IN and OUT while no command was edited by hand.
    if (!edited && app.session.media)
        app.encode.output_name = auto_filename(app.session.media->path, app.session.in_secs, app.session.out_secs,
                                               CONTAINERS.name_at(app.encode.container));
}

double duration_of(const VideoEditorApp& app) { return app.session.media ? app.session.media->duration : 0; }

}  // namespace

Applied apply(VideoEditorApp& app, const Intent& intent, const ports::ContextHandle& context) {
    Applied out;
    const double D = duration_of(app);
    auto& v = app.view;
    std::visit(
        [&](const auto& i) {
            using T = std::decay_t<decltype(i)>;
            if constexpr (std::is_same_v<T, Fit>) {
                v = TimelineView{0, std::max(D, 1e-6)};
            } else if constexpr (std::is_same_v<T, ShowFilmstrip>) {
                if (app.prefs.show_filmstrip != i.on) app.config_dirty = true;
                app.prefs.show_filmstrip = i.on;
            } else if constexpr (std::is_same_v<T, ShowHoverPreview>) {
                if (app.prefs.show_hover_preview != i.on) app.config_dirty = true;
                app.prefs.show_hover_preview = i.on;
            } else if constexpr (std::is_same_v<T, Zoom>) {
                if (D > 0) v.zoom_about(i.anchor, i.factor, D, 12.0 / std::max(app.preview.player.fps, 1.0));
            } else if constexpr (std::is_same_v<T, Pan>) {
                if (D > 0) v.pan(i.seconds, D);
            } else if constexpr (std::is_same_v<T, OverviewPress>) {
                if (D > 0 && (i.t < v.start || i.t > v.start + v.span)) v.centre_on(i.t, D);
            } else if constexpr (std::is_same_v<T, Press>) {
                const timeline::Grab grab =
                    timeline::pick_marker(i.x, i.g.x_of(app.session.in_secs), i.g.x_of(app.session.out_secs),
                                          i.g.x_of(app.preview.player.position));
                app.preview.scrub_target = grab.target;
                app.preview.grab_offset = grab.offset;
                if (grab.target == ScrubTarget::Playhead) {
                    app.preview.player.park(app.preview.player.position);
                    app.preview.pending_still.reset();
                }
            } else if constexpr (std::is_same_v<T, ClickSeek>) {
                if (app.preview.scrub_target == ScrubTarget::Hover && D > 0) seek(app, std::clamp(i.t, 0.0, D), context);
            } else if constexpr (std::is_same_v<T, DragTo>) {
                if (app.preview.scrub_target == ScrubTarget::Hover || !(D > 0)) return;
                timeline::Geometry g = i.g;
                if (0.9999 * D > v.span) {
                    const double d = timeline::edge_scroll(i.x, g, i.dt);
                    if (d != 0) {
                        v.start += d;
                        v.clamp(D);
                        out.repaint = true;
                    }
                }
                g.view = v;
                const double t = std::clamp(g.t_of(i.x + app.preview.grab_offset), v.start, v.start + v.span);
                switch (app.preview.scrub_target) {
                    case ScrubTarget::In:
                        app.session.in_secs = timeline::dragged_in(t, app.session.out_secs);
                        rewrite_times(app);
                        break;
                    case ScrubTarget::Out:
                        app.session.out_secs = timeline::dragged_out(t, app.session.in_secs, D);
                        rewrite_times(app);
                        break;
                    case ScrubTarget::Playhead: app.preview.player.position = std::clamp(t, 0.0, D); break;
                    case ScrubTarget::Hover: break;
                }
            } else if constexpr (std::is_same_v<T, Release>) {
                if (app.preview.scrub_target == ScrubTarget::Playhead && D > 0)
                    seek(app, std::clamp(app.preview.player.position, 0.0, D), context);
                app.preview.scrub_target = ScrubTarget::Hover;
                out.regenerate = true;
            } else if constexpr (std::is_same_v<T, Hover>) {
                if (app.prefs.show_hover_preview) app.preview.hover_time = i.t;
            } else if constexpr (std::is_same_v<T, ThumbLevel>) {
                app.preview.thumb_level = i.level;
            } else if constexpr (std::is_same_v<T, ApplyTimes>) {
                if (!app.session.media) return;
                bool changed = false;
                if (auto t = time_code::parse_timecode(app.session.in_text)) {
                    const double in = timeline::dragged_in(*t, app.session.out_secs);
                    if (std::fabs(in - app.session.in_secs) > 0.0005) {
                        app.session.in_secs = in;
                        changed = true;
                    }
                }
                if (auto t = time_code::parse_timecode(app.session.out_text)) {
                    const double o = timeline::dragged_out(*t, app.session.in_secs, D);
                    if (std::fabs(o - app.session.out_secs) > 0.0005) {
                        app.session.out_secs = o;
                        changed = true;
                    }
                }
                out.regenerate = changed;
            } else if constexpr (std::is_same_v<T, GripStart>) {
                app.layout.bar_drag_start =
                    std::max(std::isnan(app.layout.bar_room) ? app.prefs.timeline_bar_h
                                                             : std::min(app.prefs.timeline_bar_h, app.layout.bar_room),
                             min_timeline_bar_h);
            } else if constexpr (std::is_same_v<T, GripDrag>) {
                if (!app.layout.bar_drag_start) return;
                const float room = std::isnan(app.layout.bar_room) ? max_timeline_bar_h
                                                                   : std::min(app.layout.bar_room, max_timeline_bar_h);
                app.prefs.timeline_bar_h =
                    std::clamp(*app.layout.bar_drag_start + i.dy, min_timeline_bar_h, std::max(room, min_timeline_bar_h));
            } else if constexpr (std::is_same_v<T, GripEnd>) {
                if (app.layout.bar_drag_start) app.config_dirty = true;
                app.layout.bar_drag_start.reset();
            } else if constexpr (std::is_same_v<T, GripReset>) {
                app.prefs.timeline_bar_h = min_timeline_bar_h;
                app.config_dirty = true;
            }
        },
        intent);
    return out;
}

}  // namespace app::timeline_panel
