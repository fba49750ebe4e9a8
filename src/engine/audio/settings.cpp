/*
 * Names the level modes, tests a title and ordinal against a preset's pattern, and builds the
 * default presets.
 */
#include "engine/audio/settings.hpp"

#include "base/text.hpp"

std::string_view level_mode_name(LevelMode mode) {
    switch (mode) {
        case LevelMode::Off: return "Off";
        case LevelMode::Loudnorm: return "Loudnorm";
        case LevelMode::AutoLevel: return "AutoLevel";
        case LevelMode::SpeechNorm: return "SpeechNorm";
    }
    // Reached by a value that is none of the cases above.
    return "Off";
}

bool AudioPreset::matches(std::string_view title, std::uint64_t ordinal) const {
    std::string_view wanted = text::trim(pattern);
    // A blank pattern matches everything, even an empty title.
    if (wanted.empty()) return true;
    if (wanted.front() == '#') {
        std::string_view number = text::trim(wanted.substr(1));
        // parse_unsigned takes no sign, so one plus is dropped here and "#+2" equals "#2".
        if (!number.empty() && number.front() == '+') number.remove_prefix(1);
        // A number decides alone: "#2" is not looked up in the title. "#abc" goes on to the title
        // search with its "#".
        if (auto value = text::parse_unsigned(number)) return *value == ordinal;
    }
    // Not an ordinal: a part of the title, in any case.
    if (title.empty()) return false;
    return text::to_lower(title).find(text::to_lower(wanted)) != std::string::npos;
}

namespace ffmpeg {

// The empty pattern matches any title, so it stands last, where a search for the first match
// reaches it after the others. A model of 0 is a value and differs from nullopt.
std::vector<AudioPreset> default_audio_presets() {
    auto rule = [](std::string pattern, float volume, std::optional<std::uint64_t> model, float mix,
                   std::optional<float> limiter, std::optional<float> clarity) {
        TrackSettings s;
        s.volume = volume;
        s.denoise_model = model;
        s.denoise_mix = mix;
        s.limiter_db = limiter;
        s.vocal_clarity = clarity;
        return AudioPreset{std::move(pattern), s};
    };
    return {
        rule("game audio", 1.2f, std::nullopt, 1.0f, std::nullopt, std::nullopt),
        rule("microphone", 0.4f, 0, 0.9f, -0.7f, 0.15f),
        rule("discord", 2.0f, std::nullopt, 1.0f, -0.7f, std::nullopt),
        rule("#1", 1.0f, 0, 1.0f, std::nullopt, std::nullopt),
        rule("", 1.0f, std::nullopt, 1.0f, std::nullopt, std::nullopt),
    };
}

}  // namespace ffmpeg
