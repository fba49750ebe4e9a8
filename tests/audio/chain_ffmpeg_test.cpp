// The audio chain run by the real ffmpeg on generated tones, judged by the
// samples that come out.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "engine/audio/settings.hpp"
#include "engine/ffmpeg/audio_chain.hpp"
#include "engine/ffmpeg/filter_text.hpp"
#include "engine/media/media.hpp"
#include "test_support.hpp"

namespace {

using testing_support::real_tool;
using testing_support::TempDir;

// Generous: a hang guard only.
constexpr std::chrono::seconds hang_guard{120};

media::ToolOutput run(const std::string& tool, std::vector<std::string> args) {
    return testing_support::run_tool(tool, std::move(args), hang_guard);
}

// A tone from a lavfi source through the chain, decoded to interleaved floats.
struct Decoded {
    std::vector<float> samples;
    int channels = 1;
    int rate = 48000;
    // Largest magnitude of the samples from `from` seconds to `to` seconds.
    float peak(double from = 0, double to = 1e9) const {
        std::size_t first = static_cast<std::size_t>(std::max(0.0, from * rate)) * channels;
        std::size_t last = std::min(samples.size(), static_cast<std::size_t>(std::min(to * rate, 1e12)) * channels);
        float p = 0;
        for (std::size_t i = first; i < last; ++i) p = std::max(p, std::fabs(samples[i]));
        return p;
    }
};

Decoded render(const std::string& source, const std::string& chain, int channels, int rate) {
    std::vector<std::string> args{"-hide_banner", "-nostdin", "-loglevel", "error", "-f", "lavfi", "-i", source};
    if (!chain.empty()) args.insert(args.end(), {"-af", chain});
    args.insert(args.end(), {"-f", "f32le", "-c:a", "pcm_f32le", "-"});
    auto out = run("ffmpeg", args);
    EXPECT_EQ(out.status, 0) << chain << "\n" << out.stderr_bytes;
    Decoded d;
    d.channels = channels;
    d.rate = rate;
    d.samples.resize(out.stdout_bytes.size() / sizeof(float));
    std::memcpy(d.samples.data(), out.stdout_bytes.data(), d.samples.size() * sizeof(float));
    return d;
}

// The first line a tool printed, without its line end (CR LF on Windows).
std::string first_line(const std::string& out) {
    std::string line = out.substr(0, out.find('\n'));
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return line;
}

std::string tone(double amplitude, int rate = 48000, double seconds = 2) {
    return fmt::format("aevalsrc={}*sin(2*PI*440*t):s={}:d={}", amplitude, rate, seconds);
}

std::string chain_of(const TrackSettings& s, std::optional<std::uint32_t> rate = {}) {
    auto chain = ffmpeg::build_audio_filter_chain(s, {}, rate);
    if (!chain) throw std::runtime_error(chain.error());
    return *chain;
}

TEST(AudioChainRun, LimiterHoldsItsCeilingAndAddsNoGainBelowIt) {
    struct Case {
        float limiter_db;
        double input;     // peak amplitude of the tone
        double expected;  // peak amplitude that must come out
    } cases[] = {
        {-0.7f, 1.0, 0.92257},   // limited to the ceiling
        {-6.0f, 1.0, 0.50119},
        {-0.7f, 0.25, 0.25},     // under the ceiling: untouched
        {-30.0f, 0.05, 0.05},    // held at the 0.0625 floor, still under it
        {-30.0f, 0.5, 0.0625},
    };
    for (const auto& c : cases) {
        TrackSettings s;
        s.limiter_db = c.limiter_db;
        Decoded out = render(tone(c.input), chain_of(s), 1, 48000);
        ASSERT_GT(out.samples.size(), 48000u);
        // Skip the first samples, where the tone starts.
        EXPECT_NEAR(out.peak(0.1), c.expected, c.expected * 0.01)
            << c.limiter_db << " dB on a tone of " << c.input;
        EXPECT_LE(out.peak(), c.expected * 1.01) << c.limiter_db << " dB on a tone of " << c.input;
    }
}

TEST(AudioChainRun, VolumeScalesAsSet) {
    for (float volume : {0.5f, 2.0f, 0.1f, 1.25f}) {
        TrackSettings s;
        s.volume = volume;
        Decoded out = render(tone(0.25), chain_of(s), 1, 48000);
        EXPECT_NEAR(out.peak(), 0.25 * volume, 0.25 * volume * 0.005) << volume;
    }
}

TEST(AudioChainRun, GateSilencesAQuietPassage) {
    // One second of a loud tone, then a quiet one well under the -40 dB gate.
    const std::string source =
        "aevalsrc='if(lt(t,1),0.5,0.002)*sin(2*PI*440*t)':s=48000:d=3";
    Decoded before = render(source, "", 1, 48000);
    TrackSettings s;
    s.gate_db = -40.0f;
    Decoded after = render(source, chain_of(s), 1, 48000);
    ASSERT_NEAR(before.peak(2, 3), 0.002, 0.0001);
    EXPECT_NEAR(after.peak(0.2, 0.9), 0.5, 0.01);                 // the loud part passes
    EXPECT_LT(after.peak(2, 3), before.peak(2, 3) * 0.1);          // the quiet part is pushed down
}

TEST(AudioChainRun, LoudnessLevellingKeepsTheTrackRate) {
    // The encoded file must keep the source's rate, not loudnorm's 192 kHz.
    TempDir dir;
    for (int rate : {44100, 22050, 48000}) {
        TrackSettings s;
        s.level_mode = LevelMode::Loudnorm;
        std::string out = (dir / fmt::format("out{}.m4a", rate)).string();
        std::vector<std::string> args{"-hide_banner", "-nostdin", "-loglevel", "error", "-y", "-f", "lavfi",
                                      "-i", tone(0.25, rate, 2), "-af", chain_of(s, rate)};
        std::vector<std::string> codec;
        ffmpeg::push_audio_codec(codec, "aac");
        for (const auto& a : codec) {
            auto space = a.find(' ');
            args.push_back(a.substr(0, space));
            args.push_back(a.substr(space + 1));
        }
        args.push_back(out);
        auto encoded = run("ffmpeg", args);
        ASSERT_EQ(encoded.status, 0) << encoded.stderr_bytes;
        auto probe = run("ffprobe", {"-v", "error", "-select_streams", "a:0", "-show_entries", "stream=sample_rate",
                                     "-of", "csv=p=0", out});
        ASSERT_EQ(probe.status, 0) << probe.stderr_bytes;
        EXPECT_EQ(first_line(probe.stdout_bytes), std::to_string(rate));
    }
}

TEST(AudioChainRun, EveryStageRunsOnEveryLayout) {
    struct Layout {
        const char* name;
        int channels;
    } layouts[] = {{"mono", 1}, {"stereo", 2}, {"5.1", 6}, {"5.1(side)", 6}};
    // The noise-reduction stage needs a trained model file, which is not
    // available here; every other stage runs.
    for (LevelMode mode : {LevelMode::Loudnorm, LevelMode::AutoLevel, LevelMode::SpeechNorm}) {
        TrackSettings s;
        s.volume = 0.8f;
        s.level_mode = mode;
        s.gate_db = -50.0f;
        s.vocal_clarity = 0.5f;
        s.limiter_db = -1.0f;
        for (const auto& layout : layouts) {
            for (const char* codec : {"aac", "libopus"}) {
                TempDir dir;
                std::string chain = ffmpeg::with_encoder_filter(chain_of(s, 48000), codec);
                std::string source = fmt::format("{}:s=48000:d=1:c={}", tone(0.5), layout.name);
                std::string out = (dir / (std::string(codec) == "aac" ? "out.m4a" : "out.opus")).string();
                auto encoded = run("ffmpeg", {"-hide_banner", "-nostdin", "-loglevel", "error", "-y", "-f", "lavfi",
                                              "-i", source, "-af", chain, "-c:a", codec, "-b:a", "192k", out});
                EXPECT_EQ(encoded.status, 0) << level_mode_name(mode) << " " << layout.name << " " << codec << "\n"
                                             << chain << "\n" << encoded.stderr_bytes;
                auto probe = run("ffprobe", {"-v", "error", "-select_streams", "a:0", "-show_entries",
                                             "stream=channels", "-of", "csv=p=0", out});
                EXPECT_EQ(first_line(probe.stdout_bytes), std::to_string(layout.channels))
                    << level_mode_name(mode) << " " << layout.name << " " << codec;
            }
        }
    }
}

TEST(FilterValueRun, FfmpegReadsTheValueBack) {
    // A file whose name holds every character that the graph syntax treats
    // specially, read through the amovie source filter.
    TempDir dir;
#ifdef _WIN32
    // Windows names hold no ":", "\\", tab or trailing blank; the folder's
    // path brings the drive's ":" and the backslashes.
    const char* names[] = {"it's, [a];b.wav", "plain name.wav", "100%.wav", "''.wav"};
#else
    // A value that ends in blanks keeps them only when they are escaped.
    const char* names[] = {"it's 5:30, [a];b.wav", "plain name.wav", "back\\slash 100%.wav", "''.wav", "it's.wav \t "};
#endif
    for (std::string name : names) {
        std::string path = (dir / name).string();
        auto made = run("ffmpeg", {"-hide_banner", "-nostdin", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                                   tone(0.25, 8000, 0.5), "-f", "wav", path});
        ASSERT_EQ(made.status, 0) << made.stderr_bytes;
        auto read = run("ffmpeg", {"-hide_banner", "-nostdin", "-loglevel", "error", "-f", "lavfi", "-i",
                                   "amovie=filename=" + ffmpeg::filter_value(path) + ",volume=2", "-f", "f32le", "-"});
        EXPECT_EQ(read.status, 0) << name << "\n" << read.stderr_bytes;
        EXPECT_EQ(read.stdout_bytes.size(), 4000u * sizeof(float)) << name;
    }
}

}  // namespace
