/*
 * Shows the open file's audio streams as rows and applies the edits made to them. A track exists
 * only while its stream is ticked, and the sidechain refers to tracks by stream ordinal, not by
 * position. Edits take effect in two stages: an intent changes the state and raises
 * changed_while_held, then EndOfFrame, which has to follow the frame's other intents, settles the
 * sidechain and passes the streams to the player once nothing is held.
 */
#include "app/panels/audio_tracks.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "app/ops/audio_defaults.hpp"
#include "app/ops/regenerate.hpp"
#include "app/ui/text.hpp"

namespace app::panels::audio_tracks {

const std::string_view animation_note = "Preview only \u2014 an animation carries no audio, so none of this is exported.";
const std::string_view tick_note = "Tick the tracks to include.";

namespace {

AudioTrack* track_of(VideoEditorApp& app, std::uint64_t ordinal) {
    for (AudioTrack& t : app.audio.tracks)
        if (t.stream == ordinal) return &t;
    return nullptr;
}

const AudioTrack* track_of(const VideoEditorApp& app, std::uint64_t ordinal) {
    for (const AudioTrack& t : app.audio.tracks)
        if (t.stream == ordinal) return &t;
    return nullptr;
}

// A sidechain can outlast the track it names: with three tracks ticked, removing its target leaves
// two, so it is kept and the name shows as "?".
std::string choice_text(const std::vector<Choice>& choices, std::uint64_t ordinal) {
    for (const Choice& c : choices)
        if (c.ordinal == ordinal) return c.label;
    return "?";
}

bool is_animation(const VideoEditorApp& app) {
    const OutputMode mode = ops::output_mode(app);
    return mode.is<OutputMode::Gif>() || mode.is<OutputMode::WebP>();
}

}  // namespace

MeterReading meter_for(const VideoEditorApp& app, std::uint64_t ordinal) {
    const auto& player = app.preview.player;
    // The cast drops the high bits, so ordinal 4294967297 would read the level of track 1; the
    // range test on the next line discards such a result.
    auto level = player.track_level(static_cast<std::uint32_t>(ordinal));
    if (!level || ordinal > UINT32_MAX) return {MeterReading::Unknown{}};
    if (player.state == player::PlayState::Playing) return {MeterReading::Live{*level}};
    return {MeterReading::Held{*level}};
}

View view(const VideoEditorApp& app) {
    View v;
    // With a single stream there is nothing to choose, and the rest of the view keeps its
    // defaults.
    v.shown = app.audio.audio_streams.size() > 1;
    if (!v.shown) return v;
    v.animation = is_animation(app);
    v.note = v.animation ? animation_note : tick_note;
    v.models = app.prefs.arnndn_model_paths;
    for (const AudioStreamInfo& s : app.audio.audio_streams) {
        StreamRow row;
        row.ordinal = s.index;
        row.label = ui::one_line(s.label());
        // An unticked stream has no track to take settings or a level from, so its row keeps the
        // defaults.
        if (const AudioTrack* t = track_of(app, s.index)) {
            row.ticked = true;
            row.settings = t->settings;
            row.meter = meter_for(app, s.index);
        }
        v.rows.push_back(std::move(row));
    }
    for (const AudioTrack& t : app.audio.tracks) {
        // This name remains when no stream carries the track's ordinal.
        std::string label = fmt::format("Track {}", t.stream);
        for (const AudioStreamInfo& s : app.audio.audio_streams)
            if (s.index == t.stream) label = ui::one_line(s.label());
        v.track_choices.push_back({t.stream, std::move(label)});
    }
    v.sidechain_offered = app.audio.tracks.size() >= 2 && !v.animation;
    if (v.sidechain_offered) v.sidechain = app.audio.sidechain;
    if (v.sidechain) {
        v.target_text = choice_text(v.track_choices, v.sidechain->target);
        v.trigger_text = choice_text(v.track_choices, v.sidechain->trigger);
    }
    return v;
}

Change apply(VideoEditorApp& app, const Intent& intent) {
    auto& tracks = app.audio.tracks;
    auto& sidechain = app.audio.sidechain;
    struct Visitor {
        VideoEditorApp& app;
        std::vector<AudioTrack>& tracks;
        std::optional<Sidechain>& sidechain;
        bool operator()(const Tick& t) {
            const bool present = track_of(app, t.ordinal) != nullptr;
            // A tick that matches the state is ignored, so a repeated one can't add a second track
            // for the stream.
            if (t.on == present) return false;
            if (t.on) {
                // New tracks go to the end, so the list follows the order of ticking, and a fresh
                // sidechain takes its target and trigger from the first two.
                tracks.push_back({ops::preset_settings_for(app, t.ordinal), t.ordinal});
            } else {
                std::erase_if(tracks, [&](const AudioTrack& a) { return a.stream == t.ordinal; });
            }
            return true;
        }
        bool operator()(const EditTrack& e) {
            AudioTrack* t = track_of(app, e.ordinal);
            if (t == nullptr) return false;
            const TrackSettings s = finite_or(e.settings, t->settings);
            if (s == t->settings) return false;
            t->settings = s;
            return true;
        }
        bool operator()(const SwitchSidechain& s) {
            if (s.on == sidechain.has_value()) return false;
            if (s.on) {
                if (tracks.size() < 2) return false;
                Sidechain fresh;
                fresh.target = tracks[0].stream;
                fresh.trigger = tracks[1].stream;
                sidechain = fresh;
            } else {
                sidechain.reset();
            }
            return true;
        }
        bool operator()(const SetTarget& s) {
            if (!sidechain || sidechain->target == s.ordinal) return false;
            sidechain->target = s.ordinal;
            return true;
        }
        bool operator()(const SetTrigger& s) {
            if (!sidechain || sidechain->trigger == s.ordinal) return false;
            sidechain->trigger = s.ordinal;
            return true;
        }
        bool operator()(const SetAmounts& a) {
            if (!sidechain) return false;
            bool changed = false;
            // With || the first change would keep the later amounts from being stored; |= runs all
            // four.
            changed |= store(sidechain->threshold, a.threshold, threshold_range.lo, threshold_range.hi);
            changed |= store(sidechain->ratio, a.ratio, ratio_range.lo, ratio_range.hi);
            changed |= store(sidechain->attack, a.attack, attack_range.lo, attack_range.hi);
            changed |= store(sidechain->release, a.release, release_range.lo, release_range.hi);
            return changed;
        }
        bool operator()(const EndOfFrame&) { return false; }
    };
    if (const auto* end = std::get_if<EndOfFrame>(&intent)) {
        bool& waiting = app.audio.changed_while_held;
        // Settled at each frame's end, not only after an edit here, since the output mode may have
        // become an animation in the meantime. A removed sidechain counts as a change like any
        // other.
        waiting |= settle_sidechain(app);
        if (!waiting) return changed::nothing;
        // While a widget is held the flag stays up and each frame reports a drag; the first frame
        // after the release lowers it, hands over the streams and reports the outputs once.
        if (end->held) return changed::drag;
        waiting = false;
        hand_streams_to_player(app);
        return changed::outputs;
    }
    if (!std::visit(Visitor{app, tracks, sidechain}, intent)) return changed::nothing;
    // Settled at the frame's end, or on release while a widget is held.
    app.audio.changed_while_held = true;
    return changed::outputs;
}

bool settle_sidechain(VideoEditorApp& app) {
    if (!app.audio.sidechain) return false;
    // A sidechain needs two tracks and an output that carries audio. Only an actual removal
    // returns true, so the caller can treat the result as a change.
    if (app.audio.tracks.size() >= 2 && !is_animation(app)) return false;
    app.audio.sidechain.reset();
    return true;
}

void hand_streams_to_player(VideoEditorApp& app) {
    std::vector<std::uint32_t> ordinals;
    for (const AudioTrack& t : app.audio.tracks) ordinals.push_back(static_cast<std::uint32_t>(t.stream));
    auto& player = app.preview.player;
    // Without an open file there is no path to pass along, so only the player's list is set.
    if (app.session.media)
        player.set_enabled_audio_streams(ordinals, app.session.media->path);
    else
        player.enabled_streams = ordinals;
}

}  // namespace app::panels::audio_tracks
