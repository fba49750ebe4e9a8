// The JSON form of track settings and audio track rules, as the settings
// file keeps them under "audio_presets".
#pragma once

#include <vector>

#include <nlohmann/json.hpp>

#include "engine/audio/settings.hpp"
#include "base/json_reader.hpp"

namespace ffmpeg {

// Writers: every key, in field order; absent values as null. Numbers take
// their shortest text. A value that is not finite is never written: an
// optional one becomes null, a required one its default (so the file stays
// readable).
nlohmann::ordered_json level_mode_json(LevelMode mode);
nlohmann::ordered_json track_settings_json(const TrackSettings& settings);
nlohmann::ordered_json audio_preset_json(const AudioPreset& preset);
nlohmann::ordered_json audio_presets_json(const std::vector<AudioPreset>& presets);

// Readers for `json_reader::read`; they fail the whole document on a
// missing required key, a repeated key, a wrong type or an unknown level name.
LevelMode read_level_mode(const json_reader::Value& value);
TrackSettings read_track_settings(const json_reader::Value& value);
AudioPreset read_audio_preset(const json_reader::Value& value);
std::vector<AudioPreset> read_audio_presets(const json_reader::Value& value);

}  // namespace ffmpeg
