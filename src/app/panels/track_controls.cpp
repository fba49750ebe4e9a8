/*
 * Holds the texts, ranges and value rules of the track settings editor, without drawing. A meter
 * reading becomes a text, a colour and a hover. A number from a widget goes through store(), which
 * refuses what is not finite, clamps the rest and reports whether the field changed, while
 * finite_or() repairs a whole settings copy at once. The denoise model is an index into a list the
 * caller passes along, so the index is checked before a path is read.
 */
#include "app/panels/track_controls.hpp"

#include <algorithm>
#include <cmath>
#include <filesystem>

#include <fmt/format.h>

#include "app/ui/text.hpp"
#include "base/text.hpp"
#include "platform/path.hpp"

namespace app::panels {

const std::string_view live_hover =
    "Live level of this track while previewing, after its volume.\n"
    "The other filters (denoise, gate, limiter, leveling) are not applied to the preview.";
const std::string_view held_hover =
    "Level where playback stopped, held while paused.\n"
    "Measured a moment ahead of what you last heard, by the depth of the audio buffer.\n"
    "Cleared when you seek, since it would no longer describe the playhead.";

const std::string_view volume_hover =
    "Volume multiplier applied before mixing.\n"
    "1.0 = unity gain (no change). Values above 1.0 boost; below 1.0 reduce.";
const std::string_view level_hover =
    "Loudnorm: EBU R128, averages loudness across the whole clip.\n"
    "Auto-level: dynaudnorm, continuously matches loudness moment-to-moment.\n"
    "Speech: speechnorm, voice-tuned auto-leveler \u2014 best for mic / Discord.";
const std::string_view denoise_hover =
    "AI noise reduction using the arnndn (RNNoise) filter.\n"
    "Requires a .rnnn model file \u2014 add one under FFmpeg paths (the button at the bottom of this panel).";
const std::string_view mix_hover =
    "How much of the denoised signal replaces the original.\n"
    "1.0 = fully denoised output, 0.0 = original signal unchanged.\n"
    "Values in between blend both \u2014 useful when full denoising sounds unnatural.";

// The numbers are the default, the lowest and the highest value. In all three rows the default
// lies inside the range, so ticking gives a value the slider can show unchanged.
const OptionalRow gate_row{
    "Gate:",
    "Noise gate \u2014 anything quieter than the threshold is pushed down, so room tone, fans and keyboard clatter "
    "don't sit under the mix.\nSet it just above the noise floor and below the quietest speech: too high and word "
    "endings get clipped.\nMeasured after this track's volume, like the limiter, and applied after denoising but "
    "before any leveling.",
    -40.0f, -80.0f, -10.0f, " dBFS", 1};
const OptionalRow limit_row{"Limit:", "Brick-wall limiter \u2014 peaks cannot exceed this level", -3.0f, -30.0f, 0.0f,
                            " dBFS", 1};
const OptionalRow clarity_row{
    "Clarity:",
    "Vocal clarity enhancement: removes low-end rumble (highpass 80 Hz),\ncuts muddiness around 330 Hz, and boosts "
    "presence at 3.5 kHz.\nHelps voice that sounds boxy, muffled, or sits too far back in the mix.",
    0.15f, 0.0f, 1.0f, "", 2};

const LevelEntry level_entries[4] = {{LevelMode::Off, "Off"},
                                     {LevelMode::Loudnorm, "Loudnorm (static)"},
                                     {LevelMode::AutoLevel, "Auto-level (dynamic)"},
                                     {LevelMode::SpeechNorm, "Speech (voice)"}};

std::string_view level_mode_closed_text(LevelMode mode) {
    switch (mode) {
        case LevelMode::Off: return "Off";
        case LevelMode::Loudnorm: return "Loudnorm";
        case LevelMode::AutoLevel: return "Auto-level";
        case LevelMode::SpeechNorm: return "Speech";
    }
    return "Off";
}

namespace {

// Tested from the loudest down, each bound belonging to the louder colour: -1.0 is red, -6.0 is
// amber, -6.1 is green.
Rgba level_colour(float db) {
    if (db >= -1.0f) return red;
    if (db >= -6.0f) return amber;
    return green;
}

// The same colour at alpha 140, premultiplied: 140 taken as 55 % of full, rounded.
Rgba translucent(Rgba c) {
    // Adding 50 before the integer division rounds to nearest: 200 gives 11050 / 100 = 110, and
    // 255 gives 140, so no channel exceeds the alpha.
    auto scale = [](std::uint8_t v) { return static_cast<std::uint8_t>((v * 55 + 50) / 100); };
    return {scale(c.r), scale(c.g), scale(c.b), 140};
}

// Padded to six characters, so that in a monospace font the label keeps its width as the level
// moves: -3.2 becomes "  -3.2 dBFS".
std::string level_text(float db) { return fmt::format("{:6.1f} dBFS", db); }

}  // namespace

std::optional<MeterLabel> meter_label(const MeterReading& reading) {
    return std::visit(
        [](const auto& r) -> std::optional<MeterLabel> {
            using T = std::decay_t<decltype(r)>;
            if constexpr (std::is_same_v<T, MeterReading::Off>) {
                return std::nullopt;
            } else if constexpr (std::is_same_v<T, MeterReading::Unknown>) {
                return MeterLabel{"     \u2014 dBFS", ui::no_level_grey, live_hover};
            } else {
                constexpr bool live = std::is_same_v<T, MeterReading::Live>;
                const std::string_view hover = live ? live_hover : held_hover;
                // A NaN level is no level: shown as silence.
                if (!(r.db > -90.0f)) return MeterLabel{"  -inf dBFS", ui::silence_grey, hover};
                const Rgba colour = live ? level_colour(r.db) : translucent(level_colour(r.db));
                return MeterLabel{level_text(r.db), colour, hover};
            }
        },
        reading.value);
}

std::optional<float> accepted(float typed, float lo, float hi) {
    // Has to come before the clamp: comparisons with NaN are false, so std::max and std::min would
    // hand it on.
    if (!std::isfinite(typed)) return std::nullopt;
    return std::min(std::max(typed, lo), hi);
}

TrackSettings finite_or(TrackSettings typed, const TrackSettings& before) {
    if (!std::isfinite(typed.volume)) typed.volume = before.volume;
    if (!std::isfinite(typed.denoise_mix)) typed.denoise_mix = before.denoise_mix;
    // An empty optional is a row switched off and stays so. A bad value takes back the whole
    // earlier optional, which may itself be empty.
    for (auto field : {&TrackSettings::gate_db, &TrackSettings::limiter_db, &TrackSettings::vocal_clarity})
        if ((typed.*field) && !std::isfinite(*(typed.*field))) typed.*field = before.*field;
    return typed;
}

bool store(float& field, float typed, float lo, float hi) {
    auto value = accepted(typed, lo, hi);
    // Compared after clamping: with the field at 4.0 and a limit of 4.0, typing 9 is no change.
    if (!value || *value == field) return false;
    field = *value;
    return true;
}

std::string model_display_name(std::string_view path) {
    const std::filesystem::path p = platform::path_from_utf8(path);
    const std::filesystem::path name = p.filename();
    if (name.empty() || !platform::is_unicode_path(name)) return ui::one_line(path);
    std::string text = platform::path_to_utf8(name);
    // If lossy decoding alters the name, it was not valid UTF-8, and the path as given is shown
    // instead.
    if (text != text::decode_lossy(text)) return ui::one_line(path);
    return ui::one_line(text);
}

bool has_model(const TrackSettings& settings, const std::vector<std::string>& models) {
    // An index at or past the end counts as no model, so a setting that outlived a longer list
    // reads as "Off" and not out of bounds.
    return settings.denoise_model && *settings.denoise_model < models.size();
}

std::string denoise_closed_text(const TrackSettings& settings, const std::vector<std::string>& models) {
    if (!has_model(settings, models)) return "Off";
    return model_display_name(models[*settings.denoise_model]);
}

bool set_ticked(std::optional<float>& value, bool ticked, float fallback) {
    // Returns early when the tick already matches, so ticking a gate that holds -52 does not reset
    // it to the default.
    if (ticked == value.has_value()) return false;
    if (ticked)
        value = fallback;
    else
        value.reset();
    return true;
}

}  // namespace app::panels
