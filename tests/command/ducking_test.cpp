// The mix graph run by the real ffmpeg: the ducked track comes out quieter
// while the trigger track plays, and the trigger itself is still heard.
#include <chrono>
#include <cmath>
#include <cstring>
#include <numbers>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/ffmpeg/command.hpp"
#include "engine/media/media.hpp"
#include "engine/preflight/tokenize.hpp"
#include "test_support.hpp"

namespace {

using testing_support::media;
using testing_support::real_tool;
using testing_support::TempDir;

// Exports the same two tones twice, without and with a sidechain, then compares how strong they
// come back. Each export runs a generated command, and its MP3 is decoded to mono floats whose
// index gives the time at 48 kHz. A failed decode shows up as an empty vector, which the size
// assertions stop before a level is measured.
constexpr std::chrono::seconds hang_guard{120};

std::vector<float> decode_mono(const std::string& file) {
    auto description = media::tool_command(real_tool("ffmpeg"));
    description.args = {"-v", "error", "-i", file, "-ac", "1", "-ar", "48000", "-f", "f32le", "-c:a", "pcm_f32le", "-"};
    auto out = media::output_within(description, hang_guard);
    if (!out || out->status != 0) return {};
    // The division drops a partial sample at the end, so the copy below fills the vector exactly.
    std::vector<float> samples(out->stdout_bytes.size() / sizeof(float));
    std::memcpy(samples.data(), out->stdout_bytes.data(), samples.size() * sizeof(float));
    return samples;
}

// Amplitude of one frequency over a span of samples (Goertzel).
double amplitude_at(const std::vector<float>& samples, double hz, std::size_t from, std::size_t count) {
    const double w = 2 * std::numbers::pi * hz / 48000.0;
    double s1 = 0, s2 = 0;
    // A span running past the end is cut short but still divided by the full count, so it would
    // read low.
    for (std::size_t i = from; i < from + count && i < samples.size(); ++i) {
        const double s0 = samples[i] + 2 * std::cos(w) * s1 - s2;
        s2 = s1;
        s1 = s0;
    }
    // The 2/count factor turns the sum into the tone's own amplitude. Over 48000 samples both 440
    // Hz and 660 Hz complete whole cycles, so neither leaks into the other's reading.
    return 2 * std::sqrt(s1 * s1 + s2 * s2 - 2 * std::cos(w) * s1 * s2) / static_cast<double>(count);
}

// Exports streams 1 (660 Hz, the target) and 0 (440 Hz, the trigger) mixed.
std::vector<float> export_mix(const TempDir& folder, const std::string& name, std::optional<Sidechain> sidechain) {
    CommandSpec spec;
    spec.mode = OutputMode::AudioOnly{};
    spec.audio_codec = "libmp3lame";
    spec.input = media("three_tracks.mp4").string();
    spec.output = (folder / (name + ".mp3")).string();
    spec.start = 0;
    spec.end = 3;
    spec.tracks = {AudioTrack{{}, 1}, AudioTrack{{}, 0}};
    spec.sidechain = sidechain;
    auto args = runner::tokenize(ffmpeg::generate_command(spec));
    // The command starts with the program name, which the tool description already supplies.
    args.erase(args.begin());
    auto description = media::tool_command(real_tool("ffmpeg"));
    description.args = args;
    auto out = media::output_within(description, hang_guard);
    EXPECT_TRUE(out && out->status == 0) << (out ? out->stderr_bytes : out.error().text());
    return decode_mono(spec.output);
}

TEST(DuckingRun, TheTargetIsDuckedAndTheTriggerStillHeard) {
    TempDir folder;
    const auto plain = export_mix(folder, "plain", std::nullopt);
    Sidechain duck;
    duck.target = 1;
    duck.trigger = 0;
    duck.threshold = 0.02f;
    duck.ratio = 20.0f;
    const auto ducked = export_mix(folder, "ducked", duck);
    // 96000 samples are two seconds, enough to fill the measured span from 48000 to 96000.
    ASSERT_GT(plain.size(), 48000u * 2);
    ASSERT_GT(ducked.size(), 48000u * 2);

    // The second second, well after the compressor's attack.
    const double target_plain = amplitude_at(plain, 660, 48000, 48000);
    const double target_ducked = amplitude_at(ducked, 660, 48000, 48000);
    const double trigger_plain = amplitude_at(plain, 440, 48000, 48000);
    const double trigger_ducked = amplitude_at(ducked, 440, 48000, 48000);
    // Shows that the target is audible unducked, so that halving it means something.
    EXPECT_GT(target_plain, 0.05);
    EXPECT_LT(target_ducked, target_plain / 2) << target_ducked << " vs " << target_plain;
    EXPECT_NEAR(trigger_ducked, trigger_plain, trigger_plain * 0.1);
}

}  // namespace
