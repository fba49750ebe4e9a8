/*
 * Sizes the preview picture, picks the texture to show in it, builds the panel's texts and applies
 * its buttons. While a sought frame is not ready, choose_picture fills in with the nearest scrub
 * frame or thumbnail. The heights reported through Measured are stored in the layout, and view
 * hands the layout's room figure back for picture_height.
 */
#include "app/panels/preview_panel.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "base/time_code.hpp"
#include "app/ops/playback.hpp"
#include "app/ops/seek.hpp"
#include "engine/media/media.hpp"

namespace app::panels::preview_panel {

Height picture_height(float width, float avail_h, float aspect, float room, bool has_jobs) {
    const float a = aspect > 0 && std::isfinite(aspect) ? aspect : 16.0f / 9.0f;
    const float limit = std::clamp(0.55f * avail_h, 120.0f, 400.0f);
    Height out;
    out.base = std::min(width / a, limit);
    // The growth limit is the height of a 16:9 picture at this width, or of the source if that is
    // wider. At width 640 a portrait source may grow to 360, while a 2.35:1 source stays at its
    // base of about 272 or less.
    const float cap = std::max(width / std::max(a, 16.0f / 9.0f), out.base);
    // With jobs present the picture takes two thirds of the spare room: a base of 330 and room of
    // 360 give 350, against 360 without jobs.
    const float f = has_jobs ? 2.0f / 3.0f : 1.0f;
    if (room < out.base) {
        // Short of room the picture gives up height first, down to its least.
        out.h = std::max(room, std::min(out.base, picture_least_h));
        return out;
    }
    // NaN (no figure yet) draws the base height.
    out.h = std::min(out.base + std::fmax(room - out.base, 0.0f) * f, cap);
    return out;
}

std::optional<Candidate> better(std::optional<Candidate> scrub, std::optional<Candidate> thumb) {
    std::optional<Candidate> best = std::move(scrub);
    // Only a strictly closer thumbnail wins; on a tie the scrub frame stays.
    if (thumb && (!best || thumb->distance < best->distance)) best = std::move(thumb);
    return best;
}

namespace {

std::optional<Candidate> stand_in(VideoEditorApp& app, double target) {
    std::optional<Candidate> scrub;
    if (const auto& f = app.preview.scrub.current; f && f->full)
        scrub = Candidate{std::fabs(f->time - target) + (f->exact ? 0.0 : 2.0), f->full};
    std::optional<Candidate> thumb;
    if (auto near = app.preview.thumbs.picture_near(target, app.preview.thumb_level); near && near->texture)
        thumb = Candidate{std::fabs(near->time - target) + (near->exact ? 0.0 : 2.0), near->texture};
    return better(std::move(scrub), std::move(thumb));
}

}  // namespace

PictureChoice choose_picture(VideoEditorApp& app) {
    const auto& player = app.preview.player;
    if (player.state == player::PlayState::Playing) return {player.shown_texture};
    std::optional<double> target;
    switch (app.preview.scrub_target) {
        case ScrubTarget::In: target = app.session.in_secs; break;
        case ScrubTarget::Out: target = app.session.out_secs; break;
        case ScrubTarget::Playhead: target = player.position; break;
        case ScrubTarget::Hover: target = app.preview.pending_still; break;
    }
    if (target) {
        if (auto sub = stand_in(app, *target)) {
            if (app.preview.scrub_target != ScrubTarget::Hover) return {sub->texture};
            if (!player.shown_texture || !player.shown_time ||
                std::fabs(*player.shown_time - *target) > sub->distance)
                return {sub->texture};
        }
    }
    return {player.shown_texture};
}

View view(const VideoEditorApp& app) {
    View v;
    const auto& player = app.preview.player;
    v.has_media = app.session.media.has_value();
    if (player.preview_height > 0)
        v.aspect = static_cast<float>(player.preview_width) / static_cast<float>(player.preview_height);
    // NaN marks the room as not measured yet, and picture_height then falls back to the base
    // height.
    v.room = app.layout.measured ? app.layout.preview_room : std::numeric_limits<float>::quiet_NaN();
    v.has_jobs = !app.outputs.jobs.empty();
    v.playing = player.state == player::PlayState::Playing;
    v.pending = app.preview.pending_still.has_value();
    v.play_label = v.playing ? "\u23f8 Pause" : "\u23f5 Play";
    v.time_text = time_code::format_duration(std::max(player.position, 0.0)) + "  /  " +
                  time_code::format_duration(std::max(player.duration, 0.0));
    if (!v.has_media)
        v.placeholder = "Open a video, or drop one onto the window";
    else if (v.pending)
        v.placeholder = "Loading preview\u2026";
    else
        v.placeholder = "Press Play or click the timeline to preview";
    if (v.has_media && player.audio_failure) {
        v.sound_note = "No audio device could be opened, so the preview plays without sound.";
        v.sound_detail = *player.audio_failure;
    }
    return v;
}

Change apply(VideoEditorApp& app, const Intent& intent) {
    auto& player = app.preview.player;
    if (std::holds_alternative<TogglePlay>(intent)) {
        ops::toggle_play(app);
        return changed::preview;
    }
    if (std::holds_alternative<Stop>(intent)) {
        player.stop();
        ops::seek(app, app.session.in_secs);
        return changed::preview;
    }
    if (std::holds_alternative<SetIn>(intent)) {
        // IN stays at least 1 ms before OUT: at position 12 with OUT at 10 it becomes 9.999. The
        // outer fmax comes last, so IN is not negative even when OUT is near 0.
        app.session.in_secs = std::fmax(0.0, std::fmin(player.position, app.session.out_secs - 0.001));
        app.session.in_text = time_code::format_duration(app.session.in_secs);
        return changed::outputs | changed::preview;  // IN is not saved
    }
    if (std::holds_alternative<SetOut>(intent)) return ops::set_out_here(app);
    // The other intents have returned by now. A new one needs its branch above, or std::get
    // throws.
    const auto& measured = std::get<Measured>(intent);
    app.layout.preview_base_h = measured.base_h;
    app.layout.preview_row_h = measured.row_h;
    return changed::nothing;
}

}  // namespace app::panels::preview_panel
