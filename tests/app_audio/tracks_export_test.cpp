// Two of three source tracks ticked in the audio tracks section, one
// levelled and ducked by the other, exported by the real ffmpeg and heard in
// the decoded samples.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <numbers>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "../runner/run_support.hpp"
#include "app/ops/open_media.hpp"
#include "app/ops/edit.hpp"
#include "app/panels/audio_tracks.hpp"
#include "app/state/choices.hpp"
#include "engine/framing/framing.hpp"
#include "engine/media/media.hpp"
#include "app_exports.hpp"
#include "test_support.hpp"

namespace {

namespace tracks = app::panels::audio_tracks;

using app_testing::run_tool;

// One audio stream of a file, mixed to mono 48 kHz floats.
std::vector<float> decode(const std::string& file, int stream) {
    auto out = run_tool("ffmpeg", {"-hide_banner", "-nostdin", "-loglevel", "error", "-i", file, "-map",
                              "0:a:" + std::to_string(stream), "-ac", "1", "-ar", "48000", "-f", "f32le", "-c:a",
                              "pcm_f32le", "-"});
    EXPECT_EQ(out.status, 0) << out.stderr_bytes;
    std::vector<float> samples(out.stdout_bytes.size() / sizeof(float));
    std::memcpy(samples.data(), out.stdout_bytes.data(), samples.size() * sizeof(float));
    return samples;
}

// The level in dB of one tone in the mix, between 1 s and 3 s (past the
// compressor's attack and the levelling's start): a Goertzel filter, whose
// whole-cycle window keeps the other tones out.
double tone_db(const std::vector<float>& s, double hz) {
    const std::size_t first = 48000, last = std::min<std::size_t>(s.size(), 3 * 48000);
    if (last <= first) return -300.0;
    const double w = 2.0 * std::numbers::pi * hz / 48000.0, k = 2.0 * std::cos(w);
    double s1 = 0, s2 = 0;
    for (std::size_t i = first; i < last; ++i) {
        const double s0 = s[i] + k * s1 - s2;
        s2 = s1;
        s1 = s0;
    }
    const double power = s1 * s1 + s2 * s2 - k * s1 * s2;
    const double amplitude = 2.0 * std::sqrt(std::max(power, 0.0)) / double(last - first);
    return 20.0 * std::log10(amplitude + 1e-12);
}

struct Exported {
    std::string command;
    int audio_streams = 0;
    std::vector<std::vector<float>> samples;
};

// Ticks streams 0 and 2 of the three (440, 660 and 220 Hz tones), levels
// the first when asked, ducks it by the second when asked, and exports.
Exported export_with(bool level, bool duck) {
    auto context = std::make_shared<testing_support::FakeContext>();
    app::VideoEditorApp app;
    app.ctx = context;
    app.prefs.frame_variants = framing::default_frame_variants();
    testing_support::TempDir out;
    app.encode.output_dir = out.path().string();
    app.encode.container = app::CONTAINERS.index_of("mkv");
    app.encode.preset = app::PRESETS.index_of("ultrafast");
    app::ops::load_media(app, testing_support::media("three_tracks.mp4"));
    EXPECT_TRUE(app.session.media) << app.session.load_error.value_or("");
    if (!app.session.media) return {};
    EXPECT_EQ(app.audio.audio_streams.size(), 3u);

    std::vector<tracks::Intent> intents;
    for (const auto& t : app.audio.tracks) intents.push_back(tracks::Tick{t.stream, false});
    intents.push_back(tracks::Tick{0, true});
    intents.push_back(tracks::Tick{2, true});
    if (level) {
        TrackSettings s;
        s.level_mode = LevelMode::Loudnorm;
        intents.push_back(tracks::EditTrack{0, s});
    }
    if (duck) {
        intents.push_back(tracks::SwitchSidechain{true});
        intents.push_back(tracks::SetAmounts{0.01f, 20.0f, 1.0f, 200.0f});
    }
    intents.push_back(tracks::EndOfFrame{false});
    EXPECT_TRUE(app::ops::apply_intents(app, intents, tracks::apply).outputs);
    EXPECT_EQ(app.audio.sidechain.has_value(), duck);
    if (duck) {
        EXPECT_EQ(app.audio.sidechain->target, 0u);
        EXPECT_EQ(app.audio.sidechain->trigger, 2u);
    }
    EXPECT_EQ(app.preview.player.enabled_streams, (std::vector<std::uint32_t>{0, 2}));

    EXPECT_EQ(app.outputs.jobs.size(), 1u);
    if (app.outputs.jobs.empty()) return {};
    const auto& job = app.outputs.jobs[0];
    std::vector<runner::Job> jobs;
    for (std::size_t pass = 0; pass < job.commands.size(); ++pass)
        jobs.push_back({job.commands[pass], pass + 1 == job.commands.size() ? job.passlog : std::nullopt, jobs.size()});
    auto handle = runner::start(jobs, std::nullopt, context);
    for (const auto& e : run_support::drain(handle)) {
        if (const auto* f = std::get_if<runner::RunEvent::Finished>(&e.value)) {
            EXPECT_EQ(run_support::outcome_text(f->outcome), "ok") << job.commands.back();
        }
    }

    const std::string file = (out.path() / job.file_name).string();
    auto probe = run_tool("ffprobe", {"-v", "error", "-select_streams", "a", "-show_entries", "stream=index", "-of",
                                 "csv=p=0", file});
    Exported e;
    e.command = job.commands.back();
    for (char c : probe.stdout_bytes) e.audio_streams += c == '\n';
    for (int s = 0; s < e.audio_streams; ++s) e.samples.push_back(decode(file, s));
    return e;
}

TEST(TracksExport, TwoTicksOfThreeLevelledAndDuckedAreHeard) {
    const Exported plain = export_with(false, false);
    const Exported levelled = export_with(true, false);
    const Exported ducked = export_with(true, true);
    // The tracks are mixed into the one audio stream of the output.
    for (const Exported* e : {&plain, &levelled, &ducked}) {
        ASSERT_EQ(e->audio_streams, 1) << e->command;
        // The 440 Hz and 220 Hz streams are in the mix, the unticked 660 Hz one is not.
        EXPECT_GT(tone_db(e->samples[0], 440), -40.0) << e->command;
        EXPECT_GT(tone_db(e->samples[0], 220), -40.0) << e->command;
        EXPECT_LT(tone_db(e->samples[0], 660), tone_db(e->samples[0], 220) - 40.0) << e->command;
    }
    const double plain_db = tone_db(plain.samples[0], 440);
    const double levelled_db = tone_db(levelled.samples[0], 440);
    const double ducked_db = tone_db(ducked.samples[0], 440);
    std::printf("440 Hz: plain %.1f, levelled %.1f, ducked %.1f dB\n", plain_db, levelled_db, ducked_db);
    // loudnorm brings the 440 Hz track to its own loudness target.
    EXPECT_GT(std::fabs(levelled_db - plain_db), 1.0) << plain_db << " " << levelled_db << "\n" << levelled.command;
    // The steady trigger tone keeps the target pushed down.
    EXPECT_LT(ducked_db, levelled_db - 3.0) << levelled_db << " " << ducked_db << "\n" << ducked.command;
    // The trigger itself is mixed in unchanged.
    EXPECT_NEAR(tone_db(ducked.samples[0], 220), tone_db(plain.samples[0], 220), 0.5);
}

}  // namespace
