// The track editor's values, clamps, closed texts and meter labels.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "app/panels/track_controls.hpp"

namespace {

using app::panels::MeterReading;
using app::ui::Rgba;

// Checks the logic behind the track editor by calling the app::panels functions directly, with no
// ImGui context or window. Most tests walk a local table whose rows pair an input with the
// expected result, and stream the row's name or input so a failure points at its row. The
// optional-row test instead follows one value through a sequence of ticks, where each call starts
// from what the last one left. The two constants below feed the non-finite rows of the meter and
// clamp tables.
constexpr float inf = std::numeric_limits<float>::infinity();
// Used as an input and never as an expected value: NaN compares unequal even to itself, so
// EXPECT_EQ against it would fail.
const float nan = std::nanf("");

TEST(MeterLabel, TextColourAndHoverPerReading) {
    struct Case {
        const char* name;
        MeterReading reading;
        const char* text;
        Rgba colour;
        bool held_hover;
    };
    // Each threshold belongs to the louder side: -90 already reads as silence, -6 is amber and -1
    // is red. The figure is padded to six columns before the unit, so -20.04 becomes " -20.0" and
    // 0.5 becomes "   0.5". Held colours equal the live ones times 0.55, rounded: red 220, 80, 80
    // gives 121, 44, 44.
    const Case cases[] = {
        {"unknown", {MeterReading::Unknown{}}, "     \u2014 dBFS", {100, 100, 100}, false},
        {"live silence at the edge", {MeterReading::Live{-90.0f}}, "  -inf dBFS", {110, 110, 110}, false},
        {"held silence", {MeterReading::Held{-120.0f}}, "  -inf dBFS", {110, 110, 110}, true},
        {"live NaN reads as silence", {MeterReading::Live{nan}}, "  -inf dBFS", {110, 110, 110}, false},
        {"live quiet", {MeterReading::Live{-20.04f}}, " -20.0 dBFS", {80, 210, 100}, false},
        {"live just above the floor", {MeterReading::Live{-89.9f}}, " -89.9 dBFS", {80, 210, 100}, false},
        {"live exactly -6 is amber", {MeterReading::Live{-6.0f}}, "  -6.0 dBFS", {235, 185, 70}, false},
        {"live exactly -1 is red", {MeterReading::Live{-1.0f}}, "  -1.0 dBFS", {220, 80, 80}, false},
        {"live over", {MeterReading::Live{0.5f}}, "   0.5 dBFS", {220, 80, 80}, false},
        {"held red, premultiplied", {MeterReading::Held{-0.5f}}, "  -0.5 dBFS", {121, 44, 44, 140}, true},
        {"held amber, premultiplied", {MeterReading::Held{-3.0f}}, "  -3.0 dBFS", {129, 102, 39, 140}, true},
        {"held green, premultiplied", {MeterReading::Held{-30.0f}}, " -30.0 dBFS", {44, 116, 55, 140}, true},
    };
    for (const Case& c : cases) {
        auto label = app::panels::meter_label(c.reading);
        // Ends the whole test when there is no label, because the lines below dereference it.
        ASSERT_TRUE(label) << c.name;
        EXPECT_EQ(label->text, c.text) << c.name;
        // The channels are cast to int so that a failure prints numbers; a byte-sized channel
        // would be streamed as a character.
        EXPECT_EQ(label->colour, c.colour) << c.name << ": " << int(label->colour.r) << "," << int(label->colour.g)
                                           << "," << int(label->colour.b) << "," << int(label->colour.a);
        EXPECT_EQ(label->hover, c.held_hover ? app::panels::held_hover : app::panels::live_hover) << c.name;
    }
    // Off gives no label at all, unlike Unknown, which still shows a dash with its unit.
    EXPECT_FALSE(app::panels::meter_label({MeterReading::Off{}}));
}

TEST(TrackValues, TypedNumbersAreClampedAndNonFiniteOnesNeverStored) {
    struct Case {
        float typed;
        float lo, hi;
        float before;
        float after;
        bool changed;
    };
    // Finite input is clamped, so 5 in the range 0 to 4 is stored as 4. Infinity must be refused
    // before any clamp: clamping it would give 4, yet the row expects the earlier 1 to stay.
    const Case cases[] = {
        {5.0f, 0.0f, 4.0f, 1.0f, 4.0f, true},      // a volume typed above 4
        {-1.0f, 0.0f, 4.0f, 1.0f, 0.0f, true},
        {2.5f, 0.0f, 4.0f, 1.0f, 2.5f, true},
        {1.0f, 0.0f, 4.0f, 1.0f, 1.0f, false},
        {nan, 0.0f, 4.0f, 1.0f, 1.0f, false},      // Ctrl+click, "*1e999": NaN through AlwaysClamp
        {inf, 0.0f, 4.0f, 1.0f, 1.0f, false},
        {-inf, -80.0f, -10.0f, -40.0f, -40.0f, false},
        {-100.0f, -80.0f, -10.0f, -40.0f, -80.0f, true},
    };
    for (const Case& c : cases) {
        float field = c.before;
        // The result says whether the field changed, not whether the input was accepted: typing 1
        // over a stored 1 returns false.
        EXPECT_EQ(app::panels::store(field, c.typed, c.lo, c.hi), c.changed) << c.typed;
        EXPECT_EQ(field, c.after) << c.typed;
        EXPECT_TRUE(std::isfinite(field));
    }
}

TEST(OptionalRows, TickingAgainGivesTheDefaultNotTheEarlierValue) {
    std::optional<float> gate = -25.0f;
    // Unticking empties the optional, so -25 is gone and the later tick can start only from the
    // row's fallback. Repeating a state returns false, both for unticked and for ticked.
    EXPECT_TRUE(app::panels::set_ticked(gate, false, app::panels::gate_row.fallback));
    EXPECT_FALSE(gate);
    EXPECT_FALSE(app::panels::set_ticked(gate, false, app::panels::gate_row.fallback));
    EXPECT_TRUE(app::panels::set_ticked(gate, true, app::panels::gate_row.fallback));
    EXPECT_EQ(gate, -40.0f);
    EXPECT_FALSE(app::panels::set_ticked(gate, true, app::panels::gate_row.fallback));
    EXPECT_EQ(gate, -40.0f);

    struct Row {
        const app::panels::OptionalRow& row;
        float fallback, lo, hi;
        const char* suffix;
        int decimals;
    };
    // Pins the rows' constants as literal numbers, so a changed default, range, unit or precision
    // fails here even where the ticking logic still works.
    const Row rows[] = {{app::panels::gate_row, -40.0f, -80.0f, -10.0f, " dBFS", 1},
                        {app::panels::limit_row, -3.0f, -30.0f, 0.0f, " dBFS", 1},
                        {app::panels::clarity_row, 0.15f, 0.0f, 1.0f, "", 2}};
    for (const Row& r : rows) {
        EXPECT_EQ(r.row.fallback, r.fallback) << r.row.label;
        EXPECT_EQ(r.row.lo, r.lo) << r.row.label;
        EXPECT_EQ(r.row.hi, r.hi) << r.row.label;
        EXPECT_EQ(r.row.suffix, r.suffix) << r.row.label;
        EXPECT_EQ(r.row.decimals, r.decimals) << r.row.label;
    }
}

TEST(DenoiseChoice, ClosedTextAndMixRowFollowTheModelList) {
    struct Case {
        const char* name;
        std::optional<std::uint64_t> model;
        std::vector<std::string> models;
        const char* closed;
        bool mix_row;
    };
    // An index counts only while it is below the list's size: 2 with two models reads "Off" and
    // hides the mix row. The whole path is shown when it ends in a slash or when its file name is
    // not valid UTF-8.
    const Case cases[] = {
        {"no model", std::nullopt, {"/m/a.rnnn"}, "Off", false},
        {"first model by file name", 0, {"/m/a.rnnn", "/m/b.rnnn"}, "a.rnnn", true},
        {"second model", 1, {"/m/a.rnnn", "/m/b.rnnn"}, "b.rnnn", true},
        {"index beyond the list", 2, {"/m/a.rnnn", "/m/b.rnnn"}, "Off", false},
        {"no models at all", 0, {}, "Off", false},
        {"a path with no file name", 0, {"/m/"}, "/m/", true},
        {"file name not UTF-8", 0, {"/m/\xff\xfe.rnnn"}, "/m/\xff\xfe.rnnn", true},
        {"non-ASCII file name", 0, {"/m/r\u00e9duction.rnnn"}, "r\u00e9duction.rnnn", true},
    };
    for (const Case& c : cases) {
        TrackSettings s;
        s.denoise_model = c.model;
        EXPECT_EQ(app::panels::denoise_closed_text(s, c.models), c.closed) << c.name;
        EXPECT_EQ(app::panels::has_model(s, c.models), c.mix_row) << c.name;
        // Falling back to "Off" affects the display alone; an index beyond the list must not be
        // cleared by asking for its text.
        EXPECT_EQ(s.denoise_model, c.model) << c.name << ": the stored index stays";
    }
}

TEST(LevelChoice, ClosedTextsAndEntries) {
    EXPECT_EQ(app::panels::level_mode_closed_text(LevelMode::Off), "Off");
    EXPECT_EQ(app::panels::level_mode_closed_text(LevelMode::Loudnorm), "Loudnorm");
    EXPECT_EQ(app::panels::level_mode_closed_text(LevelMode::AutoLevel), "Auto-level");
    EXPECT_EQ(app::panels::level_mode_closed_text(LevelMode::SpeechNorm), "Speech");
    // Ties position 2 to its mode as well as its text, so reordering the entries fails here. The
    // entries' texts are longer than the closed ones: "Auto-level (dynamic)" against "Auto-level".
    EXPECT_EQ(app::panels::level_entries[2].mode, LevelMode::AutoLevel);
    EXPECT_EQ(app::panels::level_entries[2].text, "Auto-level (dynamic)");
    EXPECT_EQ(app::panels::level_entries[3].text, "Speech (voice)");
}

}  // namespace
