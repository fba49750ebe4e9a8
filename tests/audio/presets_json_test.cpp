/*
 * Checks how a list of audio presets is written as JSON and read back. Two helpers wrap the shared
 * JSON reader and writer, so a test can go through read(write(...)) and compare whole values with
 * ==. Some tests pin the exact text or the exact error with its line and column; others look at
 * what survives the trip, such as extreme numbers, unset options and non-finite floats.
 */
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/audio/settings_json.hpp"
#include "engine/audio/settings.hpp"
#include "base/json_reader.hpp"

namespace {

Result<std::vector<AudioPreset>, std::string> read(const std::string& text) {
    return json_reader::read(text, ffmpeg::read_audio_presets);
}

// Throws when the writer fails, which ends the running test with the reason in place of reading a
// value that is not there.
std::string write(const std::vector<AudioPreset>& presets) {
    auto text = json_reader::write(ffmpeg::audio_presets_json(presets));
    if (!text) throw std::runtime_error(text.error());
    return *text;
}

TEST(AudioPresetJson, WritesEveryKeyInOrderWithShortestNumbers) {
    TrackSettings s;
    s.volume = 0.4f;
    s.level_mode = LevelMode::SpeechNorm;
    s.denoise_model = 3;
    s.denoise_mix = 0.9f;
    s.limiter_db = -0.7f;
    auto text = json_reader::write(ffmpeg::audio_presets_json({{"mic", s}, {"", TrackSettings{}}}), -1);
    ASSERT_TRUE(text.ok()) << text.error();
    // Numbers take the shortest form that still gives the same float: 0.4f prints as 0.4 and not
    // as the 0.4000000059604645 it becomes when widened to double. A whole float keeps its
    // fraction (1.0), and unset options appear as null, so both settings objects have the same
    // seven keys.
    EXPECT_EQ(*text,
              R"([{"pattern":"mic","settings":{"volume":0.4,"level_mode":"SpeechNorm","denoise_model":3,)"
              R"("denoise_mix":0.9,"limiter_db":-0.7,"vocal_clarity":null,"gate_db":null}},)"
              R"({"pattern":"","settings":{"volume":1.0,"level_mode":"Off","denoise_model":null,)"
              R"("denoise_mix":1.0,"limiter_db":null,"vocal_clarity":null,"gate_db":null}}])");
}

TEST(AudioPresetJson, RoundTrip) {
    std::vector<AudioPreset> presets = ffmpeg::default_audio_presets();
    TrackSettings odd;
    odd.volume = 1e-7f;
    odd.level_mode = LevelMode::Loudnorm;
    // This value has more digits than a double can hold exactly, so the index must pass through as
    // an integer.
    odd.denoise_model = std::numeric_limits<std::uint64_t>::max();
    // A negative mix comes back unchanged, so neither side may clamp it to a range.
    odd.denoise_mix = -0.2f;
    odd.limiter_db = std::numeric_limits<float>::max();
    odd.vocal_clarity = 0.1f;
    // The smallest subnormal float; rounding it to zero on either side would make the comparison
    // fail.
    odd.gate_db = -std::numeric_limits<float>::denorm_min();
    // The blanks at both ends belong to the pattern, so trimming while reading or writing would
    // show here.
    presets.push_back({"  Ünïcødé \"quoted\" \\ #x  ", odd});
    TrackSettings automatic;
    automatic.level_mode = LevelMode::AutoLevel;
    presets.push_back({"auto", automatic});
    auto back = read(write(presets));
    ASSERT_TRUE(back.ok()) << back.error();
    EXPECT_EQ(*back, presets);

    auto empty = read(write({}));
    ASSERT_TRUE(empty.ok()) << empty.error();
    EXPECT_TRUE(empty->empty());
}

TEST(AudioPresetJson, NonFiniteValuesAreNeverWritten) {
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    TrackSettings s;
    s.volume = nan;
    s.denoise_mix = -inf;
    s.limiter_db = inf;
    s.vocal_clarity = nan;
    s.gate_db = -inf;
    // JSON has no literal for NaN or infinity. Each such value comes back as the default of its
    // field: 1.0 for volume and mix, unset for the optional ones. A surviving NaN would also fail
    // the comparison, as NaN is not equal to itself.
    auto back = read(write({{"x", s}}));
    ASSERT_TRUE(back.ok()) << back.error();
    EXPECT_EQ(back->at(0).settings, TrackSettings{});
}

TEST(AudioPresetJson, ReadsOptionalKeysAndTheOneKeyLevelForm) {
    // Unknown keys are skipped whatever value they hold and may even repeat, as "comment" does; a
    // repeated known key is a fault. Whole numbers such as 2 and -40 are accepted for float
    // fields, and an object with the level as its one key and null as its value means the same as
    // the plain string.
    auto back = read(R"([{"pattern": "p", "comment": [1, {"x": 2}], "comment": 3,
                          "settings": {"volume": 2, "level_mode": {"AutoLevel": null}, "denoise_mix": 0.5,
                                       "gate_db": -40, "extra": null}}])");
    ASSERT_TRUE(back.ok()) << back.error();
    TrackSettings expected;
    expected.volume = 2;
    expected.level_mode = LevelMode::AutoLevel;
    expected.denoise_mix = 0.5f;
    expected.gate_db = -40.0f;
    EXPECT_EQ(*back, (std::vector<AudioPreset>{{"p", expected}}));
}

// Columns count from 1 and point to the start of the offending token, such as the second copy of a
// repeated key. A missing field is found when its object closes, so [{"pattern": ""}] reports
// column 16, the closing brace. The float limit lies where rounding overflows: 3.4028236e38 is
// just past the values that still round to the largest float.
TEST(AudioPresetJson, FaultsFailTheDocumentWithTheirPosition) {
    const std::string good_settings = R"("volume": 1, "level_mode": "Off", "denoise_mix": 1)";
    struct Case {
        const char* name;
        std::string text;
        std::string message;
    } cases[] = {
        {"repeated settings key",
         "[{\"pattern\": \"\", \"settings\": {\"volume\": 1, \"level_mode\": \"Off\",\n"
         "  \"volume\": 2, \"denoise_mix\": 1}}]",
         "duplicate field `volume` at line 2 column 3"},
        {"repeated pattern",
         "[{\"pattern\": \"a\",\n \"pattern\": \"b\", \"settings\": {" + good_settings + "}}]",
         "duplicate field `pattern` at line 2 column 2"},
        {"repeated level in the one-key form",
         "[{\"pattern\": \"\", \"settings\": {\"volume\": 1, \"denoise_mix\": 1,\n"
         "  \"level_mode\": {\"Off\": null, \"Off\": null}}}]",
         "duplicate field `Off` at line 2 column 31"},
        {"volume as text",
         "[{\"pattern\": \"\", \"settings\": {\"volume\": \"1\", \"level_mode\": \"Off\", \"denoise_mix\": 1}}]",
         "invalid type: string \"1\", expected f32 at line 1 column 41"},
        {"pattern as a number",
         "[\n  {\"pattern\": 5, \"settings\": {" + good_settings + "}}]",
         "invalid type: integer `5`, expected a string at line 2 column 15"},
        {"negative model index",
         "[{\"pattern\": \"\", \"settings\": {" + good_settings + ", \"denoise_model\": -1}}]",
         "invalid value: integer `-1`, expected u64 at line 1 column 100"},
        {"fractional model index",
         "[{\"pattern\": \"\", \"settings\": {" + good_settings + ", \"denoise_model\": 1.0}}]",
         "invalid type: floating point `1.0`, expected u64 at line 1 column 100"},
        {"float just out of range",
         "[{\"pattern\": \"\", \"settings\": {" + good_settings + ", \"gate_db\": 3.4028236e38}}]",
         "invalid value: floating point `3.4028236e38`, expected f32 at line 1 column 94"},
        {"float out of range",
         "[{\"pattern\": \"\", \"settings\": {" + good_settings + ", \"gate_db\": 1e39}}]",
         "invalid value: floating point `1e39`, expected f32 at line 1 column 94"},
        {"level in lower case",
         "[{\"pattern\": \"\", \"settings\": {\"volume\": 1, \"level_mode\": \"loudnorm\", \"denoise_mix\": 1}}]",
         "unknown variant `loudnorm`, expected one of `Off`, `Loudnorm`, `AutoLevel`, `SpeechNorm` at line 1 column 58"},
        {"level as a number",
         "[{\"pattern\": \"\", \"settings\": {\"volume\": 1, \"level_mode\": 1, \"denoise_mix\": 1}}]",
         "invalid type: integer `1`, expected enum LevelMode at line 1 column 58"},
        {"level object with a value",
         "[{\"pattern\": \"\", \"settings\": {\"volume\": 1, \"level_mode\": {\"Off\": 1}, \"denoise_mix\": 1}}]",
         "invalid type: integer `1`, expected unit variant at line 1 column 66"},
        {"missing mix",
         "[{\"pattern\": \"\", \"settings\": {\"volume\": 1, \"level_mode\": \"Off\"}}]",
         "missing field `denoise_mix` at line 1 column 63"},
        {"missing settings", "[{\"pattern\": \"\"}]", "missing field `settings` at line 1 column 16"},
        {"rules not a list", "{}", "invalid type: map, expected a sequence at line 1 column 1"},
        {"trailing text", "[] []", ""},
    };
    for (const auto& c : cases) {
        auto result = read(c.text);
        ASSERT_FALSE(result.ok()) << c.name;
        // An empty message in the table asks for a failure without fixing its wording.
        if (!c.message.empty()) {
            EXPECT_EQ(result.error(), c.message) << c.name;
        }
    }
}

}  // namespace
