// Per-track audio processing settings, the exported tracks, sidechain
// ducking, and the audio track defaults: ordered rules that give a source
// audio stream its settings.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

enum class LevelMode { Off, Loudnorm, AutoLevel, SpeechNorm };

// The name of a level mode as stored: "Off", "Loudnorm", "AutoLevel", "SpeechNorm".
std::string_view level_mode_name(LevelMode mode);

struct TrackSettings {
    float volume = 1.0f;  // linear gain
    LevelMode level_mode = LevelMode::Off;
    // Index into the application's list of noise-reduction model paths; none = off.
    std::optional<std::uint64_t> denoise_model;
    float denoise_mix = 1.0f;  // share of the denoised signal, clamped to 0..1 when used
    std::optional<float> limiter_db;     // ceiling in dB
    std::optional<float> vocal_clarity;  // strength, clamped to 0..1 when used
    std::optional<float> gate_db;        // gate threshold in dB

    bool operator==(const TrackSettings&) const = default;
};

struct AudioPreset {
    // Empty: every stream; "#" and a number: that audio ordinal; otherwise a
    // case-insensitive part of the stream title.
    std::string pattern;
    TrackSettings settings;

    // Whether the rule applies to a stream with this title (empty when it has
    // none) and this 0-based ordinal among the source's audio streams.
    bool matches(std::string_view title, std::uint64_t ordinal) const;

    bool operator==(const AudioPreset&) const = default;
};

struct AudioTrack {
    TrackSettings settings;
    std::uint64_t stream = 0;  // source audio ordinal

    bool operator==(const AudioTrack&) const = default;
};

// Ducking of the target track by the loudness of the trigger track.
struct Sidechain {
    std::uint64_t target = 0;
    std::uint64_t trigger = 0;
    float threshold = 0.125f;  // linear level
    float ratio = 4.0f;
    float attack = 5.0f;     // ms
    float release = 100.0f;  // ms

    bool operator==(const Sidechain&) const = default;
};

namespace ffmpeg {

// The five built-in rules, newly built.
std::vector<AudioPreset> default_audio_presets();

}  // namespace ffmpeg
