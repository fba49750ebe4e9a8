/*
 * Fixes which audio streams a preset's pattern selects and what the built-in presets contain. The
 * first test gives single rules a title and an ordinal; the second compares the built-in list with
 * expected settings and then walks it through first_match, where the order of the rules decides.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/audio/settings.hpp"

namespace {

// The pattern is trimmed first. A # followed by an unsigned 64-bit number, with blanks, one plus
// sign or leading zeros allowed, is compared with the ordinal alone. Other patterns, such as #-1,
// #++1 or a number too large, are looked for in lower case inside the title, and an empty pattern
// matches without a title. Lower-casing can lengthen text: İ becomes i and a combining dot.
TEST(AudioPreset, MatchesByOrdinalOrTitle) {
    struct Case {
        std::string pattern, title;
        std::uint64_t ordinal;
        bool expected;
    } cases[] = {
        {"  #2  ", "", 2, true},
        {"  #2  ", "Microphone", 2, true},
        {"#2", "#2 in the title", 1, false},  // an ordinal never looks at the title
        {"#+2", "", 2, true},
        {"#02", "", 2, true},
        {"# 2", "", 2, true},
        {"#01", "", 1, true},
        {"#1", "", 0, false},
        {"#18446744073709551615", "", 18446744073709551615ull, true},
        {"#18446744073709551616", "", 0, false},                 // too large: compared as text
        {"#18446744073709551616", "x #18446744073709551616", 0, true},
        {"#", "track #3", 0, true},
        {"#", "", 0, false},
        {"#x1", "mix #X1 left", 4, true},
        {"#-1", "", 0, false},
        {"#-1", "take #-1", 0, true},
        {"#++1", "", 1, false},
        {"Mic", "MICROPHONE", 0, true},
        {"Mic", "my mic", 0, true},
        {"Mic", "Microphone 2", 0, true},
        {"Mic", "", 0, false},
        {"Mic", "Music", 0, false},
        {"", "", 7, true},
        {" \t\u3000", "", 0, true},       // Unicode white space only
        {"\u00a0mic\u2003", "Mic", 0, true},
        {"STRASSE", "straße", 0, false},  // lower case, not case folding
        {"ÉCRAN", "écran principal", 0, true},
        {"ΣΤΟ", "στο κανάλι", 0, true},
        {"İ", "i\u0307", 0, true},
    };
    for (const auto& c : cases) {
        AudioPreset rule{c.pattern, {}};
        EXPECT_EQ(rule.matches(c.title, c.ordinal), c.expected)
            << "pattern '" << c.pattern << "', title '" << c.title << "', ordinal " << c.ordinal;
    }
}

// The settings of the first matching rule, as the application gives them.
std::optional<TrackSettings> first_match(const std::vector<AudioPreset>& rules, std::string_view title,
                                         std::uint64_t ordinal) {
    for (const auto& rule : rules)
        if (rule.matches(title, ordinal)) return rule.settings;
    // No match is kept apart from a match with default settings; an empty rule list ends here.
    return std::nullopt;
}

TEST(AudioPreset, BuiltInRules) {
    const auto rules = ffmpeg::default_audio_presets();
    // Stops the test on a wrong size, since the fixed indexes below would run past the end.
    ASSERT_EQ(rules.size(), 5u);
    const auto& game = rules[0].settings;
    EXPECT_EQ(rules[0].pattern, "game audio");
    EXPECT_EQ(game.volume, 1.2f);
    EXPECT_EQ(game.level_mode, LevelMode::Off);
    // Tests whether the options are set, not their values, so a model index of 0 would count.
    EXPECT_FALSE(game.denoise_model || game.limiter_db || game.vocal_clarity || game.gate_db);

    TrackSettings microphone;
    microphone.volume = 0.4f, microphone.denoise_model = 0, microphone.denoise_mix = 0.9f;
    microphone.limiter_db = -0.7f, microphone.vocal_clarity = 0.15f;
    EXPECT_EQ(rules[1], (AudioPreset{"microphone", microphone}));

    TrackSettings discord;
    discord.volume = 2.0f, discord.limiter_db = -0.7f;
    EXPECT_EQ(rules[2], (AudioPreset{"discord", discord}));

    TrackSettings second;
    second.denoise_model = 0;
    EXPECT_EQ(rules[3], (AudioPreset{"#1", second}));
    EXPECT_EQ(rules[4], (AudioPreset{"", TrackSettings{}}));

    // Earlier rules win; the last one catches every stream.
    EXPECT_EQ(first_match(rules, "", 1), second);
    // Fits both "microphone" and "#1"; the rule that stands first decides.
    EXPECT_EQ(first_match(rules, "Microphone", 1), microphone);
    EXPECT_EQ(first_match(rules, "Game Audio (Discord)", 0), game);
    EXPECT_EQ(first_match(rules, "Music", 5), TrackSettings{});
    EXPECT_EQ(first_match({}, "Music", 5), std::nullopt);
}

}  // namespace
