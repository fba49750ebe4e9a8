/*
 * Joins the timeline's drawing to the app state in both directions: view() copies the state into a
 * plain View, and apply() turns one Intent at a time into changes of that state, returning flags
 * for what has to follow. A marker drag runs from Press, which stores the target and the grab
 * offset, through DragTo to Release. The target Hover means that no marker is held, and clicks,
 * hovering and following the playhead depend on it. Pictures supplies thumbnails and the popup's
 * picture from the preview state.
 */
#include "app/panels/timeline.hpp"

#include <algorithm>
#include <cmath>

#include "base/time_code.hpp"
#include "app/ops/output_names.hpp"
#include "app/ops/seek.hpp"
#include "app/state/choices.hpp"
#include "engine/media/media.hpp"
#include "engine/preview/frame_numbers.hpp"

namespace app::panels::timeline {

View view(const VideoEditorApp& app) {
    View v;
    v.has_media = app.session.media.has_value();
    if (v.has_media) v.duration = app.session.media->duration;
    // Held to at least 1, so a player without a rate does not hand on a zero.
    v.fps = std::max(app.preview.player.fps, 1.0);
    v.in_secs = app.session.in_secs;
    v.out_secs = app.session.out_secs;
    v.playhead = app.preview.player.position;
    v.window = app.view;
    // The small tolerance keeps rounding from counting as zoom: a 100 s file is zoomed only below
    // a span of 99.99 s. DragTo uses the same limit before it scrolls.
    v.zoomed = v.duration > 0 && app.view.span < 0.9999 * v.duration;
    v.zoom_text = layout::zoom_text(v.duration / app.view.span);
    v.show_filmstrip = app.prefs.show_filmstrip;
    v.show_hover_preview = app.prefs.show_hover_preview;
    v.strip = layout::strip_height(app.prefs.show_filmstrip, app.prefs.timeline_bar_h, app.layout.bar_room);
    v.dragging = app.preview.scrub_target;
    v.duration_text = "Duration: " + time_code::format_duration(std::max(app.session.out_secs - app.session.in_secs, 0.0));
    // Clamps the copy alone, as the app is const here; the stored window is clamped by the Laid
    // intent.
    if (v.duration > 0) v.window.clamp(v.duration);
    v.hover_time = app.preview.hover_time;
    v.grip_held = app.layout.bar_drag_start.has_value();
    v.in_text = app.session.in_text;
    v.out_text = app.session.out_text;
    const auto& thumbs = app.preview.thumbs;
    v.thumb_aspect = layout::cache_aspect(thumbs.source_width, thumbs.source_height);
    v.thumbs_duration = thumbs.duration;
    v.max_level = thumbs.max_level;
    v.thumbs_in_flight = thumbs.in_flight_count() > 0;
    return v;
}

ports::TextureHandle Pictures::tile(std::uint32_t index, std::uint8_t level) {
    return preview_.thumbs.tile(index, level);
}

std::pair<std::uint64_t, std::uint64_t> Pictures::request(std::uint8_t level, std::uint32_t first,
                                                          std::uint32_t last) {
    return preview_.thumbs.request(level, first, last, context_);
}

// Tries the closest picture first: the scrub still if it lies within one thumbnail span of t, then
// a cached thumbnail near t, then the scrub still however far off. The texture stays empty if none
// of them exists.
PopupPicture Pictures::popup(double t, std::uint8_t level) {
    const auto& scrub = preview_.scrub;
    auto& thumbs = preview_.thumbs;
    PopupPicture out;
    // Compared by frame number and not by seconds, so a still decoded for another moment of the
    // same frame counts as exact.
    out.exact = scrub.current && scrub.current->exact &&
                frame_index_at(scrub.current->time, scrub.start, scrub.fps) == frame_index_at(t, scrub.start, scrub.fps);
    const double span = thumbs::level_span(thumbs.duration, level);
    if (scrub.current && std::fabs(scrub.current->time - t) <= span) out.texture = scrub.current->small;
    if (!out.texture) out.texture = thumbs.texture_near(t, level);
    if (!out.texture && scrub.current) out.texture = scrub.current->small;
    return out;
}

namespace {

// Brings the typed fields and the suggested file name back in line with the IN and OUT seconds
// after a marker has been dragged.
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

// Gives 0 with no file open, so the D > 0 tests in apply() cover that case as well.
double duration_of(const VideoEditorApp& app) { return app.session.media ? app.session.media->duration : 0; }

}  // namespace

// Every kind of Intent has its own branch in the visitor, and a new kind needs one too. The
// spelled-out return type gives all the branches the one result type that std::visit requires.
Change apply(VideoEditorApp& app, const Intent& intent) {
    const double D = duration_of(app);
    auto& v = app.view;
    auto& preview = app.preview;
    // The drawing's geometry with the view as it is now.
    auto now = [&](layout::Geometry g) {
        // The window may have been zoomed or scrolled since the intent's geometry was taken, and x
        // has to be mapped through the window now in force.
        g.view = v;
        return g;
    };
    return std::visit(
        [&](const auto& i) -> Change {
            using T = std::decay_t<decltype(i)>;
            if constexpr (std::is_same_v<T, Laid>) {
                const TimelineView before = v;
                v.clamp(D);
                if (app.prefs.show_filmstrip) {
                    // The scale is 1 at a strip height of 46, so a height of 92 gives 2.
                    preview.thumbs.set_scale(i.strip / 46);
                    app.layout.filmstrip_h = i.strip;
                }
                return v == before ? changed::nothing : changed::preview;
            } else if constexpr (std::is_same_v<T, Fit>) {
                // The tiny minimum keeps the span above zero with no file open, since view()
                // divides by it.
                v = TimelineView{0, std::max(D, 1e-6)};
                return changed::preview;
            } else if constexpr (std::is_same_v<T, ShowFilmstrip>) {
                if (app.prefs.show_filmstrip == i.on) return changed::nothing;
                app.prefs.show_filmstrip = i.on;
                return changed::settings | changed::preview;
            } else if constexpr (std::is_same_v<T, ShowHoverPreview>) {
                if (app.prefs.show_hover_preview == i.on) return changed::nothing;
                app.prefs.show_hover_preview = i.on;
                return changed::settings | changed::preview;
            } else if constexpr (std::is_same_v<T, Zoom>) {
                // The last argument is the time that 12 frames take, 0.5 s at 24 fps, with the
                // rate held to at least 1 so the division stays finite.
                if (D > 0) v.zoom_about(i.anchor, i.factor, D, 12.0 / std::max(preview.player.fps, 1.0));
                return changed::preview;
            } else if constexpr (std::is_same_v<T, Pan>) {
                if (D > 0) v.pan(i.seconds, D);
                return changed::preview;
            } else if constexpr (std::is_same_v<T, OverviewPress>) {
                // A press inside the visible stretch leaves the window where it is; only one
                // outside recentres it.
                if (D > 0 && (i.t < v.start || i.t > v.start + v.span)) v.centre_on(i.t, D);
                return changed::preview;
            } else if constexpr (std::is_same_v<T, FollowPlayhead>) {
                const double P = preview.player.position;
                const TimelineView before = v;
                // Only a playhead that has moved pulls the window along, so the user can pan away
                // from one at rest.
                if (P != app.session.last_playhead && preview.scrub_target == ScrubTarget::Hover &&
                    !i.overview_dragged && D > 0)
                    v.reveal(P, D);
                // Stored even when the reveal was held back, so a move made during a drag does not
                // shift the window afterwards.
                app.session.last_playhead = P;
                return v == before ? changed::nothing : changed::preview;
            } else if constexpr (std::is_same_v<T, Press>) {
                const layout::Geometry g = now(i.g);
                const layout::Grab grab = layout::pick_marker(i.x, g.x_of(app.session.in_secs),
                                                              g.x_of(app.session.out_secs),
                                                              g.x_of(preview.player.position));
                preview.scrub_target = grab.target;
                // The distance between pointer and marker, added back in DragTo so that the marker
                // does not jump to the pointer when grabbed.
                preview.grab_offset = grab.offset;
                if (grab.target == ScrubTarget::Playhead) {
                    // Only grabbing the playhead parks the player; taking IN or OUT leaves it as
                    // it is.
                    preview.player.park(preview.player.position);
                    preview.pending_still.reset();
                }
                return changed::preview;
            } else if constexpr (std::is_same_v<T, ClickSeek>) {
                // A press that caught a marker belongs to the drag, so it must not seek as well.
                if (preview.scrub_target != ScrubTarget::Hover || !(D > 0)) return changed::nothing;
                ops::seek(app, std::clamp(now(i.g).t_of(i.x), 0.0, D));
                return changed::preview;
            } else if constexpr (std::is_same_v<T, DragTo>) {
                if (preview.scrub_target == ScrubTarget::Hover || !(D > 0)) return changed::nothing;
                layout::Geometry g = now(i.g);
                bool moved = false;
                if (0.9999 * D > v.span) {
                    const double d = layout::edge_scroll(i.x, g, i.dt);
                    if (d != 0) {
                        v.start += d;
                        v.clamp(D);
                        // A pointer resting at the edge sends no new input, so the scroll has to
                        // ask for the next frame itself.
                        if (app.ctx) app.ctx->request_repaint();
                        moved = true;
                    }
                }
                // Must follow the scroll, or the pointer would be mapped through the old window.
                g.view = v;
                // The marker stays within the visible window: with a start of 10 s and a span of 5
                // s, t lies between 10 and 15.
                const double t = std::clamp(g.t_of(i.x + preview.grab_offset), v.start, v.start + v.span);
                switch (preview.scrub_target) {
                    case ScrubTarget::In: {
                        const double in = layout::dragged_in(t, app.session.out_secs);
                        // Compared before the assignment below, which would make the two equal.
                        moved |= in != app.session.in_secs;
                        app.session.in_secs = in;
                        rewrite_times(app);
                        break;
                    }
                    case ScrubTarget::Out: {
                        const double out = layout::dragged_out(t, app.session.in_secs, D);
                        moved |= out != app.session.out_secs;
                        app.session.out_secs = out;
                        rewrite_times(app);
                        break;
                    }
                    case ScrubTarget::Playhead: {
                        const double p = std::clamp(t, 0.0, D);
                        moved |= p != preview.player.position;
                        // Only the position follows the pointer here; the seek waits for Release.
                        preview.player.position = p;
                        break;
                    }
                    case ScrubTarget::Hover: break;
                }
                // A resting pointer moves nothing and needs no new frame.
                return moved ? changed::drag : Change{.dragging = true};
            } else if constexpr (std::is_same_v<T, Release>) {
                // One seek at the end of the drag, to the position DragTo last wrote.
                if (preview.scrub_target == ScrubTarget::Playhead && D > 0)
                    ops::seek(app, std::clamp(preview.player.position, 0.0, D));
                preview.scrub_target = ScrubTarget::Hover;
                return changed::outputs | changed::preview;
            } else if constexpr (std::is_same_v<T, Hover>) {
                if (!app.prefs.show_hover_preview) return changed::nothing;
                std::optional<double> t;
                // t stays empty, and so clears the hover time, when the pointer is off the strip
                // or a marker is held.
                if (i.x && preview.scrub_target == ScrubTarget::Hover) t = std::clamp(now(i.g).t_of(*i.x), 0.0, D);
                // Only the frame's last step reads it, to steer the scrub decoder,
                // whose picture asks for its own frame: nothing drawn changes.
                preview.hover_time = t;
                return changed::nothing;
            } else if constexpr (std::is_same_v<T, ThumbLevel>) {
                if (preview.thumb_level == i.level) return changed::nothing;
                preview.thumb_level = i.level;
                return changed::preview;
            } else if constexpr (std::is_same_v<T, TypeIn>) {
                // Kept as raw text and parsed only by ApplyTimes, so a half-typed time moves
                // nothing.
                app.session.in_text = i.text;
                return changed::nothing;
            } else if constexpr (std::is_same_v<T, TypeOut>) {
                app.session.out_text = i.text;
                return changed::nothing;
            } else if constexpr (std::is_same_v<T, ApplyTimes>) {
                if (!app.session.media) return changed::nothing;
                bool moved = false;
                // IN is applied first, against the old OUT, and OUT then against the new IN, so
                // the order matters. Text that does not parse leaves its time as it was.
                if (auto t = time_code::parse_timecode(app.session.in_text)) {
                    const double in = layout::dragged_in(*t, app.session.out_secs);
                    // Half a millisecond or less counts as no change, so rounding in the text does
                    // not shift the cut: 1.2504 typed over 1.25 is ignored.
                    if (std::fabs(in - app.session.in_secs) > 0.0005) {
                        app.session.in_secs = in;
                        moved = true;
                    }
                }
                if (auto t = time_code::parse_timecode(app.session.out_text)) {
                    const double o = layout::dragged_out(*t, app.session.in_secs, D);
                    if (std::fabs(o - app.session.out_secs) > 0.0005) {
                        app.session.out_secs = o;
                        moved = true;
                    }
                }
                return moved ? changed::outputs | changed::preview : changed::nothing;
            } else if constexpr (std::is_same_v<T, GripStart>) {
                // Starts from the height the room allows and not from a larger preferred one, so
                // the bar follows the pointer at once. With 120 preferred and room for 80, a start
                // at 120 would swallow the first 40 of an upward drag. A NaN room sets no limit.
                app.layout.bar_drag_start =
                    std::max(std::isnan(app.layout.bar_room) ? app.prefs.timeline_bar_h
                                                             : std::min(app.prefs.timeline_bar_h, app.layout.bar_room),
                             min_timeline_bar_h);
                return changed::nothing;
            } else if constexpr (std::is_same_v<T, GripDrag>) {
                if (!app.layout.bar_drag_start) return changed::nothing;
                const float room = std::isnan(app.layout.bar_room) ? max_timeline_bar_h
                                                                   : std::min(app.layout.bar_room, max_timeline_bar_h);
                const float before = app.prefs.timeline_bar_h;
                // dy is added to the height at the grab, so it must be the whole distance since
                // then and not the step of one frame. The upper bound is raised to the minimum
                // because std::clamp needs its bounds in order.
                app.prefs.timeline_bar_h =
                    std::clamp(*app.layout.bar_drag_start + i.dy, min_timeline_bar_h, std::max(room, min_timeline_bar_h));
                return app.prefs.timeline_bar_h == before ? Change{.dragging = true} : changed::drag;
            } else if constexpr (std::is_same_v<T, GripEnd>) {
                // Read before the reset, so that an end without a held grip reports no change.
                const bool held = app.layout.bar_drag_start.has_value();
                app.layout.bar_drag_start.reset();
                return held ? changed::settings | changed::preview : changed::nothing;
            } else if constexpr (std::is_same_v<T, GripReset>) {
                app.prefs.timeline_bar_h = min_timeline_bar_h;
                return changed::settings | changed::preview;
            } else if constexpr (std::is_same_v<T, GripGone>) {
                // Drops the hold without reporting a change; a height already dragged to stays in
                // the preferences.
                app.layout.bar_drag_start.reset();
                return changed::nothing;
            }
        },
        intent);
}

}  // namespace app::panels::timeline
