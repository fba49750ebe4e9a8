// The audio tracks section: ticking, the meters, the sidechain choices.
#include <gtest/gtest.h>

#include <cmath>

#include "app/ops/edit.hpp"
#include "app/panels/audio_tracks.hpp"
#include "app/state/choices.hpp"

namespace {

namespace tracks = app::panels::audio_tracks;
using app::VideoEditorApp;

AudioStreamInfo stream(std::size_t ordinal, std::optional<std::string> title = std::nullopt) {
    AudioStreamInfo s;
    s.codec = "aac";
    s.index = ordinal;
    s.title = std::move(title);
    return s;
}

// Only streams 0 and 2 have titles, so labels are tested both with and without one. The default
// presets are loaded because a newly ticked track takes its starting settings from the rules.
void four_streams(VideoEditorApp& app) {
    app.audio.audio_streams = {stream(0, "Voice"), stream(1), stream(2, "Music"), stream(3)};
    app.prefs.audio_presets = ffmpeg::default_audio_presets();
}

// Keeps the order of the track list without sorting, so tests can check the order of ticking.
std::vector<std::uint64_t> ordinals(const VideoEditorApp& app) {
    std::vector<std::uint64_t> out;
    for (const auto& t : app.audio.tracks) out.push_back(t.stream);
    return out;
}

std::size_t container_index(std::string_view name) {
    for (std::size_t i = 0; i < app::container_names.size(); ++i)
        if (app::container_names[i] == name) return i;
    // ADD_FAILURE records the failure without leaving the function, so an unknown name fails the
    // test but it still runs on with container 0.
    ADD_FAILURE() << name;
    return 0;
}

TEST(AudioTracks, TickOrderIsTrackOrderAndTheSidechainTakesTheFirstTwo) {
    VideoEditorApp app;
    four_streams(app);
    // Ticked out of numeric order, so a list sorted by stream would not pass for one kept in tick
    // order.
    for (std::uint64_t o : {3u, 1u, 2u}) EXPECT_TRUE(tracks::apply(app, tracks::Tick{o, true}).outputs);
    EXPECT_FALSE(tracks::apply(app, tracks::Tick{1, true}).any()) << "a stream is a track once";
    EXPECT_EQ(ordinals(app), (std::vector<std::uint64_t>{3, 1, 2}));
    EXPECT_TRUE(tracks::apply(app, tracks::SwitchSidechain{true}).outputs);
    ASSERT_TRUE(app.audio.sidechain);
    EXPECT_EQ(app.audio.sidechain->target, 3u);
    EXPECT_EQ(app.audio.sidechain->trigger, 1u);
    // The last four numbers are the amounts a newly switched-on sidechain starts with.
    EXPECT_EQ(*app.audio.sidechain, (Sidechain{3, 1, 0.125f, 4.0f, 5.0f, 100.0f}));
}

TEST(AudioTracks, UntickingTheTargetKeepsTheSidechainAndItsComboShowsAQuestionMark) {
    VideoEditorApp app;
    four_streams(app);
    for (std::uint64_t o : {0u, 1u, 2u}) tracks::apply(app, tracks::Tick{o, true});
    tracks::apply(app, tracks::SwitchSidechain{true});
    EXPECT_TRUE(tracks::apply(app, tracks::Tick{0, false}).outputs);
    // Streams 1 and 2 are still ticked, which is enough for a sidechain, so settling drops nothing
    // even though the target, stream 0, is no longer a track.
    EXPECT_FALSE(tracks::settle_sidechain(app));
    ASSERT_TRUE(app.audio.sidechain);
    auto v = tracks::view(app);
    // The combo lists ticked tracks only. Target 0 is not among them and shows as "?", while
    // trigger 1 still finds its label.
    EXPECT_EQ(v.target_text, "?");
    EXPECT_EQ(v.trigger_text, stream(1).label());
    ASSERT_EQ(v.track_choices.size(), 2u);
    EXPECT_EQ(v.track_choices[0].ordinal, 1u);
    EXPECT_EQ(v.track_choices[1].label, stream(2, "Music").label());
    // Target and trigger may be the same track.
    EXPECT_TRUE(tracks::apply(app, tracks::SetTarget{1}).outputs);
    EXPECT_EQ(tracks::view(app).target_text, v.trigger_text);
    // Choosing the target already set reports no change, so it causes no rebuild.
    EXPECT_FALSE(tracks::apply(app, tracks::SetTarget{1}).any());
}

TEST(AudioTracks, TrackChoiceOfAStreamTheFileLacksIsNamedByOrdinal) {
    VideoEditorApp app;
    four_streams(app);
    // The tracks are written directly, because the file only has streams 0 to 3. Track 7 is in the
    // list, so it gets a fallback name, unlike an unticked target, which shows "?".
    app.audio.tracks = {{TrackSettings{}, 0}, {TrackSettings{}, 7}};
    app.audio.sidechain = Sidechain{7, 0};
    auto v = tracks::view(app);
    ASSERT_EQ(v.track_choices.size(), 2u);
    EXPECT_EQ(v.track_choices[1].label, "Track 7");
    EXPECT_EQ(v.target_text, "Track 7");
}

TEST(AudioTracks, TheSidechainGoesWithFewerThanTwoTracksOrAnAnimation) {
    struct Case {
        const char* name;
        std::vector<std::uint64_t> ticked;
        const char* container;
        bool kept;
    };
    const Case cases[] = {
        {"two tracks in mp4", {0, 1}, "mp4", true},
        {"one track left", {0}, "mp4", false},
        {"gif", {0, 1}, "gif", false},
        {"webp", {0, 1}, "webp", false},
        {"mkv", {0, 1, 2}, "mkv", true},
    };
    for (const Case& c : cases) {
        VideoEditorApp app;
        four_streams(app);
        // Tracks and sidechain are set without going through apply, so settle_sidechain alone
        // decides whether the sidechain stays.
        for (auto o : c.ticked) app.audio.tracks.push_back({TrackSettings{}, o});
        app.audio.sidechain = Sidechain{0, 1};
        app.encode.container = container_index(c.container);
        // The return value tells whether the sidechain was dropped, hence the negation.
        EXPECT_EQ(tracks::settle_sidechain(app), !c.kept) << c.name;
        EXPECT_EQ(app.audio.sidechain.has_value(), c.kept) << c.name;
        auto v = tracks::view(app);
        EXPECT_EQ(v.sidechain_offered, c.kept) << c.name;
        // One side of each comparison is a string_view so that the text is compared; two plain
        // char pointers would compare addresses.
        EXPECT_EQ(v.animation, c.container == std::string_view("gif") || c.container == std::string_view("webp"))
            << c.name;
        EXPECT_EQ(v.note, v.animation ? tracks::animation_note : tracks::tick_note) << c.name;
    }
}

TEST(AudioTracks, SectionOnlyWithMoreThanOneStream) {
    VideoEditorApp app;
    app.audio.audio_streams = {stream(0)};
    EXPECT_FALSE(tracks::view(app).shown);
    app.audio.audio_streams.push_back(stream(1));
    EXPECT_TRUE(tracks::view(app).shown);
}

TEST(AudioTracks, UntickedStreamLosesItsSettingsAndComesBackWithTheDefaults) {
    VideoEditorApp app;
    four_streams(app);
    tracks::apply(app, tracks::Tick{2, true});
    // A copy, not a reference: unticking removes the track from the list, and the settings are
    // needed after that.
    const TrackSettings start = app.audio.tracks[0].settings;
    TrackSettings loud = start;
    loud.volume = 3.0f;
    EXPECT_TRUE(tracks::apply(app, tracks::EditTrack{2, loud}).outputs);
    tracks::apply(app, tracks::Tick{2, false});
    tracks::apply(app, tracks::Tick{2, true});
    EXPECT_EQ(app.audio.tracks[0].settings, start);
}

TEST(AudioTracks, EditsNeverStoreANonFiniteNumber) {
    const float nan = std::nanf("");
    const float inf = std::numeric_limits<float>::infinity();
    VideoEditorApp app;
    four_streams(app);
    tracks::apply(app, tracks::Tick{0, true});
    tracks::apply(app, tracks::Tick{1, true});
    TrackSettings bad = app.audio.tracks[0].settings;
    bad.volume = nan;
    bad.denoise_mix = inf;
    bad.gate_db = -inf;
    tracks::apply(app, tracks::EditTrack{0, bad});
    const TrackSettings& s = app.audio.tracks[0].settings;
    EXPECT_TRUE(std::isfinite(s.volume));
    EXPECT_TRUE(std::isfinite(s.denoise_mix));
    // The gate is optional, so either no gate or a finite one is accepted in place of minus
    // infinity.
    EXPECT_TRUE(!s.gate_db || std::isfinite(*s.gate_db));

    tracks::apply(app, tracks::SwitchSidechain{true});
    struct Case {
        tracks::SetAmounts typed;
        Sidechain expected;
    };
    // Non-finite amounts leave the stored ones as they were, here the defaults. Finite ones are
    // clamped, in field order, to 0.001 to 1, 1 to 20, 0.1 to 2000 and 0.1 to 9000. So 5.0 becomes
    // 1.0 in the first field, and 30.0 becomes 20.0 in the second.
    const Case cases[] = {
        {{nan, inf, -inf, nan}, Sidechain{0, 1}},
        {{5.0f, 0.0f, 9999.0f, 0.0f}, Sidechain{0, 1, 1.0f, 1.0f, 2000.0f, 0.1f}},
        {{0.0f, 30.0f, 0.0f, 1e9f}, Sidechain{0, 1, 0.001f, 20.0f, 0.1f, 9000.0f}},
    };
    for (const Case& c : cases) {
        // Started afresh for each case, so amounts clamped in one case can't become the fallback
        // values of the next.
        app.audio.sidechain = Sidechain{0, 1};
        tracks::apply(app, c.typed);
        EXPECT_EQ(*app.audio.sidechain, c.expected);
    }
}

TEST(AudioTracks, MeterIsUnknownHeldOrLivePerThePlayer) {
    VideoEditorApp app;
    four_streams(app);
    EXPECT_TRUE(std::holds_alternative<app::panels::MeterReading::Unknown>(tracks::meter_for(app, 0).value));
    // Only stream 0 has a frozen level, so while paused its meter holds -12.5 and stream 1 still
    // reads as unknown.
    app.preview.player.frozen_levels = std::vector<std::pair<std::uint32_t, float>>{{0, -12.5f}};
    app.preview.player.state = player::PlayState::Paused;
    auto held = tracks::meter_for(app, 0);
    ASSERT_TRUE(std::holds_alternative<app::panels::MeterReading::Held>(held.value));
    EXPECT_EQ(std::get<app::panels::MeterReading::Held>(held.value).db, -12.5f);
    EXPECT_TRUE(std::holds_alternative<app::panels::MeterReading::Unknown>(tracks::meter_for(app, 1).value));
}

TEST(AudioTracks, AChangeHandsTheTickedStreamsToThePlayer) {
    VideoEditorApp app;
    four_streams(app);
    tracks::apply(app, tracks::Tick{2, true});
    tracks::apply(app, tracks::Tick{0, true});
    tracks::apply(app, tracks::EndOfFrame{false});
    // The player gets the streams in tick order, 2 before 0, not in the file's order.
    EXPECT_EQ(app.preview.player.enabled_streams, (std::vector<std::uint32_t>{2, 0}));
    EXPECT_FALSE(app.config_dirty) << "tracks are not saved";
}

}  // namespace

namespace {

TEST(AudioTracks, ADragRebuildsTheJobsOnceOnRelease) {
    VideoEditorApp app;
    four_streams(app);
    tracks::apply(app, tracks::Tick{0, true});
    tracks::apply(app, tracks::Tick{1, true});
    // The emptied list serves as a probe: a rebuild fills it again, so as long as it is empty no
    // rebuild has happened.
    app.preview.player.enabled_streams.clear();
    TrackSettings s = app.audio.tracks[0].settings;
    s.volume = 1.5f;
    auto frame = [&](std::vector<tracks::Intent> intents) { return app::ops::apply_intents(app, intents, tracks::apply); };
    // EndOfFrame{true} means a control is still held. The edit is stored at once, but handing it
    // on waits for the release.
    EXPECT_TRUE(frame({tracks::EditTrack{0, s}, tracks::EndOfFrame{true}}).dragging);
    EXPECT_EQ(app.audio.tracks[0].settings.volume, 1.5f) << "stored while dragging";
    EXPECT_TRUE(app.preview.player.enabled_streams.empty()) << "no rebuild while held";
    // A new value, so the second held frame is a real change too, and must also wait.
    s.volume = 1.7f;
    frame({tracks::EditTrack{0, s}, tracks::EndOfFrame{true}});
    EXPECT_TRUE(app.preview.player.enabled_streams.empty());
    // This frame carries no edit of its own. It reports outputs because the changes made during
    // the drag were remembered in changed_while_held, which the rebuild then clears.
    EXPECT_EQ(frame({tracks::EndOfFrame{false}}), app::changed::outputs);  // let go
    EXPECT_EQ(app.preview.player.enabled_streams, (std::vector<std::uint32_t>{0, 1}));
    EXPECT_FALSE(app.audio.changed_while_held);
    EXPECT_FALSE(app.config_dirty) << "tracks are not saved";
    // Emptied again so that a second rebuild, on an idle frame after the release, would show.
    app.preview.player.enabled_streams.clear();
    EXPECT_EQ(frame({tracks::EndOfFrame{false}}), app::changed::nothing);
    EXPECT_TRUE(app.preview.player.enabled_streams.empty()) << "nothing more after the release";
}

}  // namespace
