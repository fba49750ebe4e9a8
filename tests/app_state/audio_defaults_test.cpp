// The track settings a stream starts with, from the audio track defaults.
#include <gtest/gtest.h>

#include "app/ops/audio_defaults.hpp"

namespace {

AudioStreamInfo stream(std::size_t ordinal, std::optional<std::string> title) {
    AudioStreamInfo s;
    s.index = ordinal;
    s.title = std::move(title);
    return s;
}

// Finds the built-in preset with exactly this pattern, so the expected settings follow the table
// instead of being copied into the test. A pattern the table lacks records a failure and gives
// default settings, and the test runs on.
TrackSettings rule(const char* pattern) {
    for (const auto& p : ffmpeg::default_audio_presets())
        if (p.pattern == pattern) return p.settings;
    ADD_FAILURE() << pattern;
    return {};
}

struct LookupCase {
    const char* name;
    std::size_t ordinal;
    std::size_t models;
    TrackSettings expected;
};

// The expected settings are the rules' own, except that a rule's model is cleared when the app's
// list has no models. Ordinal 1 has no title and gets the "#1" rule; ordinal 7 has no stream at
// all and falls to the "" rule.
TEST(PresetSettingsFor, FirstMatchingRuleWithItsModelCheckedAgainstTheList) {
    TrackSettings microphone_without_model = rule("microphone");
    microphone_without_model.denoise_model.reset();
    TrackSettings second_without_model = rule("#1");
    second_without_model.denoise_model.reset();
    const LookupCase cases[] = {
        {"title matched ignoring case", 0, 1, rule("microphone")},
        {"model not in the list", 0, 0, microphone_without_model},
        {"untitled second stream", 1, 1, rule("#1")},
        {"untitled second stream without models", 1, 0, second_without_model},
        {"another stream", 2, 1, rule("")},
        {"an ordinal the file lacks", 7, 1, rule("")},
        {"game audio", 3, 0, rule("game audio")},
    };
    for (const auto& c : cases) {
        app::VideoEditorApp app;
        app.prefs.audio_presets = ffmpeg::default_audio_presets();
        // Makes c.models copies of one path, so 0 leaves the model list empty.
        app.prefs.arnndn_model_paths.assign(c.models, "model.rnnn");
        app.audio.audio_streams = {stream(0, "Microphone (USB)"), stream(1, std::nullopt), stream(2, "Music"),
                                   stream(3, "Game Audio")};
        EXPECT_EQ(app::ops::preset_settings_for(app, c.ordinal), c.expected) << c.name;
    }
}

// No presets are put into the preferences here, so even a title like "Microphone" changes nothing.
TEST(PresetSettingsFor, NoRulesGiveThePlainDefaults) {
    app::VideoEditorApp app;
    app.audio.audio_streams = {stream(0, "Microphone")};
    EXPECT_EQ(app::ops::preset_settings_for(app, 0), TrackSettings{});
}

}  // namespace
