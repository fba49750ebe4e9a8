/*
 * Converts track settings and preset rules to ordered JSON and back. The writers nest, from the
 * rule list through one rule and its settings down to the level mode, and the readers mirror that
 * nesting by handing one another to json_reader as callbacks. Both directions take level names
 * from level_mode_name, so a written name reads back. Bad input leaves through the failure calls
 * of the value being read, so a reader returns only complete results.
 */
#include "engine/audio/settings_json.hpp"

#include <array>
#include <cmath>
#include <string>

#include <fmt/format.h>

namespace ffmpeg {

namespace {

// The reader searches only this list: a mode missing here could be written but not read back. The
// message in fail_unknown_level spells the names out separately and has to follow.
constexpr std::array level_modes{LevelMode::Off, LevelMode::Loudnorm, LevelMode::AutoLevel, LevelMode::SpeechNorm};

// The comparison is exact, so "loudnorm" gives none.
std::optional<LevelMode> level_mode_named(std::string_view name) {
    for (LevelMode mode : level_modes)
        if (level_mode_name(mode) == name) return mode;
    return std::nullopt;
}

[[noreturn]] void fail_unknown_level(const json_reader::Value& at, std::string_view name) {
    at.fail(fmt::format("unknown variant `{}`, expected one of `Off`, `Loudnorm`, `AutoLevel`, `SpeechNorm`", name));
}

nlohmann::ordered_json required_number(float value, float fallback) {
    return json_reader::number(std::isfinite(value) ? value : fallback);
}

// An absent value and a non-finite one both give null, so the written text cannot tell them apart.
nlohmann::ordered_json optional_number(const std::optional<float>& value) {
    if (!value || !std::isfinite(*value)) return nullptr;
    return json_reader::number(*value);
}

}  // namespace

nlohmann::ordered_json level_mode_json(LevelMode mode) { return std::string(level_mode_name(mode)); }

nlohmann::ordered_json track_settings_json(const TrackSettings& s) {
    // Fallbacks come from the struct's own initialisers: a NaN volume is written as 1.
    const TrackSettings defaults;
    nlohmann::ordered_json j = nlohmann::ordered_json::object();
    j["volume"] = required_number(s.volume, defaults.volume);
    j["level_mode"] = level_mode_json(s.level_mode);
    // The index is written without a look at the model list. Index 0 is a real model and differs
    // from null.
    j["denoise_model"] = s.denoise_model ? nlohmann::ordered_json(*s.denoise_model) : nlohmann::ordered_json(nullptr);
    j["denoise_mix"] = required_number(s.denoise_mix, defaults.denoise_mix);
    j["limiter_db"] = optional_number(s.limiter_db);
    j["vocal_clarity"] = optional_number(s.vocal_clarity);
    j["gate_db"] = optional_number(s.gate_db);
    return j;
}

nlohmann::ordered_json audio_preset_json(const AudioPreset& preset) {
    nlohmann::ordered_json j = nlohmann::ordered_json::object();
    j["pattern"] = preset.pattern;
    j["settings"] = track_settings_json(preset.settings);
    return j;
}

nlohmann::ordered_json audio_presets_json(const std::vector<AudioPreset>& presets) {
    nlohmann::ordered_json j = nlohmann::ordered_json::array();
    // Rules are ordered, so the array has to keep the order of the list.
    for (const auto& preset : presets) j.push_back(audio_preset_json(preset));
    return j;
}

LevelMode read_level_mode(const json_reader::Value& value) {
    using Kind = json_reader::Value::Kind;
    if (value.kind() == Kind::String) {
        std::string name = value.get<std::string>();
        if (auto mode = level_mode_named(name)) return *mode;
        fail_unknown_level(value, name);
    }
    if (value.kind() == Kind::Object) {
        // The one-key form {"Loudnorm": null}.
        nlohmann::ordered_json members = value.to_json();
        // Checked before begin() is read, because an empty object has no first key.
        if (members.size() != 1) value.fail_type("enum LevelMode");
        std::string name = members.begin().key();
        auto mode = level_mode_named(name);
        if (!mode) fail_unknown_level(value, name);
        const json_reader::Value* inner = json_reader::Object(value).find(name);  // refuses a repeated key
        // The level names carry no data, so {"Loudnorm": 1} fails while {"Loudnorm": null} passes.
        if (!inner->is_null()) inner->fail_type("unit variant");
        return *mode;
    }
    // Other kinds, such as numbers, end here. No return follows, so this relies on fail_type not
    // coming back.
    value.fail_type("enum LevelMode");
}

// Numbers are stored without range checks; a denoise_mix of 1.5 stays 1.5 here and becomes 1 when
// the filter chain is built.
TrackSettings read_track_settings(const json_reader::Value& value) {
    auto object = value.object("struct TrackSettings");
    TrackSettings s;
    s.volume = object.required<float>("volume");
    s.level_mode = object.required("level_mode", read_level_mode);
    s.denoise_model = object.optional<std::uint64_t>("denoise_model");
    s.denoise_mix = object.required<float>("denoise_mix");
    s.limiter_db = object.optional<float>("limiter_db");
    s.vocal_clarity = object.optional<float>("vocal_clarity");
    s.gate_db = object.optional<float>("gate_db");
    return s;
}

AudioPreset read_audio_preset(const json_reader::Value& value) {
    auto object = value.object("struct AudioPreset");
    AudioPreset preset;
    preset.pattern = object.required<std::string>("pattern");
    preset.settings = object.required("settings", read_track_settings);
    return preset;
}

std::vector<AudioPreset> read_audio_presets(const json_reader::Value& value) {
    return value.array_of(read_audio_preset);
}

}  // namespace ffmpeg
