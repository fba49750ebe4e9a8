// The audio track defaults window: which rule wins which stream, its status
// lines, the actions and the apply summary.
#include <gtest/gtest.h>

#include "app/ops/edit.hpp"
#include "app/windows/audio_defaults.hpp"

namespace {
namespace audio_defaults = app::windows::audio_defaults;

using app::VideoEditorApp;

// The window's entry without the drawing: its order, then the one edit path.
app::Change carry_out(VideoEditorApp& app, std::vector<audio_defaults::Intent> intents) {
    return app::ops::apply_intents(app, audio_defaults::in_order(std::move(intents)), audio_defaults::apply);
}

// The ordinal goes into index, and the tests place streams in the vector in that same order, so
// position and index agree. A stream built without a title can't be matched by title text, only by
// a blank or ordinal pattern.
AudioStreamInfo stream(std::size_t ordinal, std::optional<std::string> title = std::nullopt) {
    AudioStreamInfo s;
    s.codec = "opus";
    s.index = ordinal;
    s.title = std::move(title);
    return s;
}

// All but the pattern and volume stays at the AudioPreset defaults. A distinct volume works as a
// marker showing which rule's settings reached a track.
AudioPreset rule(std::string pattern, float volume = 1.0f) {
    AudioPreset p;
    p.pattern = std::move(pattern);
    p.settings.volume = volume;
    return p;
}

TEST(AudioDefaults, RuleTextsAndStatusLines) {
    // Two titles contain "mic", so one rule can claim streams #0 and #2. The lower-case pattern
    // also shows that letter case is ignored.
    const std::vector<AudioStreamInfo> streams = {stream(0, "Mic"), stream(1, "Desktop"), stream(2, "Mic 2")};
    struct Case {
        const char* name;
        std::vector<AudioPreset> rules;
        std::vector<std::string> grid;     // rule text per stream
        std::vector<std::string> status;   // per rule
    };
    // The first matching rule wins. In the second case the blank rule takes all three streams, so
    // "mic", which would match #0 and #2, is reported as claimed by rule 1. "nothing here" fits no
    // title, so it gets the other text even though rule 1 also stands before it.
    const Case cases[] = {
        {"title parts and an ordinal",
         {rule("mic"), rule("#1")},
         {"Rule 1 \u2014 \"mic\"", "Rule 2 \u2014 \"#1\"", "Rule 1 \u2014 \"mic\""},
         {"Matches streams #0, #2", "Matches stream #1"}},
        {"blank first rule claims everything",
         {rule("  "), rule("mic"), rule("nothing here")},
         {"Rule 1 (matches anything)", "Rule 1 (matches anything)", "Rule 1 (matches anything)"},
         {"Matches streams #0, #1, #2", "Never used \u2014 rule 1 claims it first", "Matches nothing in this file"}},
        {"pattern trimmed in the text", {rule(" Desk ")}, {"No rule (plain pass-through)", "Rule 1 \u2014 \"Desk\"",
                                                           "No rule (plain pass-through)"},
         {"Matches stream #1"}},
        {"'# 1' is the ordinal too", {rule("# 1")}, {"No rule (plain pass-through)", "Rule 1 \u2014 \"# 1\"",
                                                    "No rule (plain pass-through)"},
         {"Matches stream #1"}},
        {"no rules", {}, {"No rule (plain pass-through)", "No rule (plain pass-through)", "No rule (plain pass-through)"},
         {}},
    };
    for (const Case& c : cases) {
        VideoEditorApp app;
        app.audio.audio_streams = streams;
        app.prefs.audio_presets = c.rules;
        auto v = audio_defaults::view(app);
        // The grid has one row per stream and the status one line per rule, so with no rules there
        // are three rows and no lines. Both sizes are asserted before indexing, since reading past
        // the end would be undefined.
        ASSERT_EQ(v.grid.size(), c.grid.size()) << c.name;
        for (std::size_t i = 0; i < c.grid.size(); ++i) EXPECT_EQ(v.grid[i].rule_text, c.grid[i]) << c.name << i;
        ASSERT_EQ(v.status.size(), c.status.size()) << c.name;
        for (std::size_t i = 0; i < c.status.size(); ++i) EXPECT_EQ(v.status[i].text, c.status[i]) << c.name << i;
    }
}

TEST(AudioDefaults, StatusColours) {
    VideoEditorApp app;
    app.audio.audio_streams = {stream(0, "Mic")};
    // One rule for each state: the blank one claims the stream, "mic" fits it but comes too late,
    // and "zzz" fits nothing.
    app.prefs.audio_presets = {rule(""), rule("mic"), rule("zzz")};
    auto v = audio_defaults::view(app);
    EXPECT_EQ(v.status[0].colour, app::panels::green);
    EXPECT_EQ(v.status[1].colour, app::panels::amber);
    EXPECT_EQ(v.status[2].colour, (app::ui::Rgba{130, 130, 130}));
}

TEST(AudioDefaults, ApplyReplacesTheTicksSettingsAndSummarisesEveryStream) {
    struct Case {
        const char* name;
        std::vector<std::uint64_t> ticked;
        const char* summary;
    };
    // The count covers ticked tracks only, while the rule list covers all streams. With only #1
    // ticked, the text says 1 track but still names the rules for #0 and #2.
    const Case cases[] = {
        {"two of three ticked", {0, 2}, "Applied to 2 tracks: rule 1 on #0, no rule on #1, rule 2 on #2"},
        {"one", {1}, "Applied to 1 track: rule 1 on #0, no rule on #1, rule 2 on #2"},
        {"none", {}, "Applied to 0 tracks: rule 1 on #0, no rule on #1, rule 2 on #2"},
    };
    for (const Case& c : cases) {
        VideoEditorApp app;
        app.audio.audio_streams = {stream(0, "Mic"), stream(1, "Game"), stream(2, "Music")};
        app.prefs.audio_presets = {rule("mic", 2.0f), rule("music", 0.5f)};
        for (auto o : c.ticked) {
            TrackSettings tweaked;
            // 3.5 is none of the volumes expected afterwards, so a track that kept its old
            // settings would fail the check.
            tweaked.volume = 3.5f;
            app.audio.tracks.push_back({tweaked, o});
        }
        auto out = carry_out(app, {audio_defaults::ApplyToFile{}});
        // The change is reported even when no track is ticked, as in the last case.
        EXPECT_TRUE(out.outputs) << c.name;
        EXPECT_EQ(app.windows.presets_status, c.summary) << c.name;
        // Applying rewrites the tracks and leaves the saved rules alone, so there is nothing new
        // to store.
        EXPECT_FALSE(app.config_dirty) << c.name;
        for (const auto& t : app.audio.tracks) {
            // "Game" matches neither rule, so its track goes back to volume 1.0 instead of keeping
            // 3.5.
            const float expected = t.stream == 0 ? 2.0f : t.stream == 2 ? 0.5f : 1.0f;
            EXPECT_EQ(t.settings.volume, expected) << c.name << " #" << t.stream;
        }
    }
}

TEST(AudioDefaults, ActionsWithStartOfFrameIndexesAreBoundsChecked) {
    struct Case {
        const char* name;
        std::vector<audio_defaults::Intent> intents;
        std::vector<std::string> patterns;
        // Drives three checks at once: the settings change, the dirty flag, and whether the old
        // status text is gone.
        bool edit;
    };
    // With three rules the valid indexes are 0 to 2. Swap{2, 3} has one good index and one bad,
    // and must move nothing. Replacing rule 2 with an equal "c" counts as no edit.
    const Case cases[] = {
        {"remove the middle", {audio_defaults::Remove{1}}, {"a", "c"}, true},
        {"remove past the end", {audio_defaults::Remove{3}}, {"a", "b", "c"}, false},
        {"swap down", {audio_defaults::Swap{0, 1}}, {"b", "a", "c"}, true},
        {"swap past the end", {audio_defaults::Swap{2, 3}}, {"a", "b", "c"}, false},
        {"add", {audio_defaults::Add{}}, {"a", "b", "c", ""}, true},
        {"edit a pattern", {audio_defaults::EditRule{2, rule("x")}}, {"a", "b", "x"}, true},
        {"edit that changes nothing", {audio_defaults::EditRule{2, rule("c")}}, {"a", "b", "c"}, false},
        {"edit past the end", {audio_defaults::EditRule{5, rule("x")}}, {"a", "b", "c"}, false},
    };
    for (const Case& c : cases) {
        VideoEditorApp app;
        app.prefs.audio_presets = {rule("a"), rule("b"), rule("c")};
        // A status left from an earlier apply: a real edit clears it, because it describes rules
        // that have since changed, and a refused one leaves it.
        app.windows.presets_status = "Applied to 1 track: rule 1 on #0";
        auto out = carry_out(app, c.intents);
        std::vector<std::string> patterns;
        for (const auto& p : app.prefs.audio_presets) patterns.push_back(p.pattern);
        EXPECT_EQ(patterns, c.patterns) << c.name;
        EXPECT_EQ(out.settings, c.edit) << c.name;
        EXPECT_EQ(app.config_dirty, c.edit) << c.name;
        EXPECT_EQ(app.windows.presets_status.has_value(), !c.edit) << c.name;
    }
}

TEST(AudioDefaults, RestoreRemoveAllAndClose) {
    VideoEditorApp app;
    app.audio.audio_streams = {stream(0), stream(1)};
    app.prefs.audio_presets = {rule("x")};
    // Removes the only rule, so Restore then has to fill an empty list.
    carry_out(app, {audio_defaults::Remove{0}});
    auto v = audio_defaults::view(app);
    for (const auto& row : v.grid) EXPECT_EQ(row.rule_text, "No rule (plain pass-through)");
    carry_out(app, {audio_defaults::Restore{}});
    EXPECT_EQ(app.prefs.audio_presets, ffmpeg::default_audio_presets());

    app.windows.show_presets = true;
    app.windows.presets_status = "x";
    // Reset after the edits above, so that the last check sees only what Close does.
    app.config_dirty = false;
    carry_out(app, {audio_defaults::Close{}});
    EXPECT_FALSE(app.windows.show_presets);
    EXPECT_FALSE(app.windows.presets_status);
    EXPECT_FALSE(app.config_dirty);
}

TEST(AudioDefaults, ARuleEditKeepsItsFiniteNumbers) {
    VideoEditorApp app;
    app.prefs.audio_presets = {rule("a", 1.5f)};
    // The edit is filtered number by number: the NaN volume falls back to the stored 1.5, and the
    // infinite limiter ends up as no limiter at all.
    AudioPreset edited = rule("a", std::nanf(""));
    edited.settings.limiter_db = std::numeric_limits<float>::infinity();
    carry_out(app, {audio_defaults::EditRule{0, edited}});
    EXPECT_EQ(app.prefs.audio_presets[0].settings.volume, 1.5f);
    EXPECT_FALSE(app.prefs.audio_presets[0].settings.limiter_db);
}

}  // namespace
