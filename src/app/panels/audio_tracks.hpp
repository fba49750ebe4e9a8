// The audio tracks section of the encode settings: a tick per source audio
// stream, the track's audio editor under a ticked one, and the sidechain
// ducking of one track by another.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "app/panels/track_controls.hpp"
#include "app/state/change.hpp"
#include "app/state/video_editor_app.hpp"

namespace app::panels::audio_tracks {

struct StreamRow {
    std::uint64_t ordinal = 0;
    std::string label;
    bool ticked = false;
    TrackSettings settings;  // of the track when ticked
    MeterReading meter;
};

struct Choice {
    std::uint64_t ordinal = 0;
    std::string label;
};

struct View {
    bool shown = false;  // more than one audio stream
    bool animation = false;  // GIF or WebP: volume row only, no sidechain
    std::string_view note;
    std::vector<StreamRow> rows;
    std::vector<std::string> models;
    bool sidechain_offered = false;  // two or more tracks, not an animation
    std::optional<Sidechain> sidechain;
    std::vector<Choice> track_choices;
    std::string target_text;   // "?" when the target is no track
    std::string trigger_text;
};

struct Tick {
    std::uint64_t ordinal;
    bool on;
};
struct EditTrack {
    std::uint64_t ordinal;
    TrackSettings settings;
};
struct SwitchSidechain {
    bool on;
};
struct SetTarget {
    std::uint64_t ordinal;
};
struct SetTrigger {
    std::uint64_t ordinal;
};
// The four numbers as the widgets left them; each is checked before it is stored.
struct SetAmounts {
    float threshold, ratio, attack, release;
};
// The frame's last intent: drops a sidechain left without two tracks, then
// settles the frame's edits unless a widget is still held (a drag), so the
// jobs follow once on release.
struct EndOfFrame {
    bool held;
};
using Intent = std::variant<Tick, EditTrack, SwitchSidechain, SetTarget, SetTrigger, SetAmounts, EndOfFrame>;

struct Range {
    float lo, hi;
};
inline constexpr Range threshold_range{0.001f, 1.0f};
inline constexpr Range ratio_range{1.0f, 20.0f};
inline constexpr Range attack_range{0.1f, 2000.0f};
inline constexpr Range release_range{0.1f, 9000.0f};

extern const std::string_view animation_note;
extern const std::string_view tick_note;

MeterReading meter_for(const VideoEditorApp& app, std::uint64_t ordinal);
View view(const VideoEditorApp& app);
// An edit reports the outputs and waits for the frame's end to settle.
Change apply(VideoEditorApp& app, const Intent& intent);
// Drops the sidechain once fewer than two tracks remain or the output is
// an animation; true when it did.
bool settle_sidechain(VideoEditorApp& app);
// The player decodes the ticked streams.
void hand_streams_to_player(VideoEditorApp& app);

// The frame's intents, the end of the frame last.
std::vector<Intent> draw(const View& view, toolkit::Frame& frame);

}  // namespace app::panels::audio_tracks
