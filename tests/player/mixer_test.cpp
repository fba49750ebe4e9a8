// The mixer, the sinks and the output stream, fed from pipes the test fills,
// and the playback audio command.
#include <cmath>
#include <limits>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "engine/ports/audio_output.hpp"
#include "engine/preview/mixer.hpp"
#include "engine/preview/player_audio.hpp"
#include "player_testing.hpp"

namespace {

using namespace player_testing;
using testing::ElementsAreArray;

// Checks sound sample by sample by calling `fill` and `render` directly, where a device would
// otherwise do so. MixSource reads interleaved samples from a pipe, a left and right pair for each
// track, applies the gains, sums them to stereo and exchanges gains and levels with the test
// through TrackMeters, under its mutex. An output owns the sources given to it, so counters shared
// with the test tell whether a source was read and when it was released. The audio command is only
// compared as text and never run.
constexpr float minus_infinity = -std::numeric_limits<float>::infinity();

std::shared_ptr<player::TrackMeters> meters_for(std::vector<float> gains) {
    auto meters = std::make_shared<player::TrackMeters>();
    // Has to come before the move below, after which `gains` can no longer be relied on for its
    // size. Minus infinity stands for silence.
    meters->levels.assign(gains.size(), minus_infinity);
    meters->gains = std::move(gains);
    return meters;
}

// Returns a copy made under the lock, so the caller can look at it without holding the mutex.
std::vector<float> levels_of(player::TrackMeters& meters) {
    std::lock_guard lock(meters.mutex);
    return meters.levels;
}

// Pulls `frames` stereo frames; fewer when the source ends.
std::vector<std::int16_t> pull(player::MixSource& mixer, std::size_t frames) {
    std::vector<std::int16_t> samples(frames * 2);
    // `fill` returns samples, not frames: asking for 10 frames of a source that holds 3 leaves 6
    // samples.
    samples.resize(mixer.fill(samples.data(), samples.size()));
    return samples;
}

// `frame` holds two samples for each entry in `gains`; `left` and `right` are the mixed result.
struct MixCase {
    const char* name;
    std::vector<std::int16_t> frame;  // left, right per track
    std::vector<float> gains;
    std::int16_t left, right;
};

TEST(Mixer, SumsTracksAfterTheirGainsAndClampsAtFullScale) {
    // Twice 16384 is 32768, one more than fits, so 32767 is expected; twice -16384 is -32768,
    // which just fits. In the gains case the left side is 16384 * 0.5 + 4096 * 2 = 16384 and the
    // right 4096 + 8192 = 12288.
    const MixCase cases[] = {
        {"two loud tracks clip", {16384, 16384, 16384, 16384}, {1, 1}, 32767, 32767},
        {"two loud negative tracks clip", {-16384, -16384, -16384, -16384}, {1, 1}, -32768, -32768},
        {"sides stay apart", {1000, -2000}, {1}, 1000, -2000},
        {"gains scale each track", {16384, 8192, 4096, 4096}, {0.5f, 2}, 8192 + 8192, 4096 + 8192},
        {"a half sample is cut toward zero", {1, -1}, {0.5f}, 0, 0},
        {"a muted track adds nothing", {12345, 12345, 100, -100}, {0, 1}, 100, -100},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Without meters the mixer keeps the gains it was built with.
        player::MixSource mixer(pipe_with(repeated_frames(3, c.frame)), c.gains, nullptr);
        auto samples = pull(mixer, 10);
        ASSERT_EQ(samples.size(), 6u);  // three frames, then the pipe ends
        for (std::size_t i = 0; i < samples.size(); i += 2) {
            EXPECT_EQ(samples[i], c.left);
            EXPECT_EQ(samples[i + 1], c.right);
        }
        // The end has to be lasting: asking again after it gives nothing.
        EXPECT_FALSE(mixer.next());
    }
}

TEST(Mixer, ACutLastFrameEndsTheSource) {
    // Two tracks take 8 bytes a frame, so the 5 extra bytes are no whole frame. Had they been
    // padded out, a third pair of samples would follow 4, 6, 4, 6.
    std::string bytes = repeated_frames(2, {1, 2, 3, 4}) + std::string(5, '\0');
    player::MixSource mixer(pipe_with(bytes), {1, 1}, nullptr);
    EXPECT_THAT(pull(mixer, 5), ElementsAreArray<std::int16_t>({4, 6, 4, 6}));
}

TEST(Mixer, MetersReadTheLevelOfEachTrackAfterItsGain) {
    struct Case {
        const char* name;
        std::vector<std::int16_t> frame;
        std::vector<float> gains;
        std::vector<float> levels;
    };
    // A level is the RMS over both sides together. Half scale on both gives 20 * log10(0.5) =
    // -6.02 dB; on one side only the mean power halves, which takes off another 3.01 dB.
    const Case cases[] = {
        {"half scale on both sides", {16384, 16384, 16384, 16384}, {1, 1}, {-6.0206f, -6.0206f}},
        {"gain 0.5 takes 6 dB more", {16384, 16384}, {0.5f}, {-12.0412f}},
        {"one side only", {16384, 0}, {1}, {-9.0309f}},
        {"gain 0 reads minus infinity", {16384, 16384, 16384, 16384}, {1, 0}, {-6.0206f, minus_infinity}},
        {"silence reads minus infinity", {0, 0}, {1}, {minus_infinity}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto meters = meters_for(c.gains);
        player::MixSource mixer(pipe_with(repeated_frames(player::meter_block * 2, c.frame)), c.gains, meters);
        // One frame short of a block, so no level may be published yet; the single frame pulled
        // next completes the block.
        pull(mixer, player::meter_block - 1);
        for (float level : levels_of(*meters)) EXPECT_EQ(level, minus_infinity) << "before the first block";
        pull(mixer, 1);
        auto levels = levels_of(*meters);
        ASSERT_EQ(levels.size(), c.levels.size());
        for (std::size_t i = 0; i < levels.size(); ++i) {
            // The difference of two infinities is NaN, which EXPECT_NEAR would reject, so infinite
            // levels are compared for equality.
            if (std::isinf(c.levels[i]))
                EXPECT_EQ(levels[i], c.levels[i]);
            else
                EXPECT_NEAR(levels[i], c.levels[i], 0.001);
        }
    }
}

TEST(Mixer, AMeterFallsTwentyDecibelsASecondAndRisesAtOnce) {
    const std::size_t block = player::meter_block;
    // One block at half scale, 47 blocks (about a second) of silence, one
    // block at full scale.
    std::string bytes = repeated_frames(block, {16384, 16384}) + repeated_frames(47 * block, {0, 0}) +
                        repeated_frames(block, {32767, 32767});
    auto meters = meters_for({1});
    player::MixSource mixer(pipe_with(bytes), {1}, meters);
    pull(mixer, block);
    EXPECT_NEAR(levels_of(*meters)[0], -6.0206, 0.001);
    pull(mixer, block);
    // One silent block lowers the meter by 0.4267 dB, from -6.0206 to -6.4473, instead of dropping
    // it to minus infinity.
    EXPECT_NEAR(levels_of(*meters)[0], -6.4473, 0.001);
    pull(mixer, 46 * block);
    // After 47 silent blocks the fall is 47 * 0.42667 = 20.05 dB, to about -26.07.
    EXPECT_NEAR(levels_of(*meters)[0], -6.0206 - 47 * 0.42666668, 0.01);
    pull(mixer, block);
    // A single loud block lifts the meter all the way. 32767 is a hair below full scale, 0.0003
    // dB, which the tolerance covers.
    EXPECT_NEAR(levels_of(*meters)[0], 0.0, 0.001);
}

TEST(Mixer, AGainChangeIsTakenAtTheNextBlock) {
    const std::size_t block = player::meter_block;
    auto meters = meters_for({1});
    player::MixSource mixer(pipe_with(repeated_frames(3 * block, {16384, -16384})), {1}, meters);
    // Stops inside the first block, so that the change of gain below falls in the middle of it.
    auto before = pull(mixer, 100);
    {
        // The mixer shares the gains through this mutex, so a change has to be made under it.
        std::lock_guard lock(meters->mutex);
        meters->gains = {0.5f};
    }
    auto rest_of_block = pull(mixer, block - 100);
    auto next_block = pull(mixer, block);
    for (auto part : {&before, &rest_of_block})
        for (std::size_t i = 0; i < part->size(); i += 2) {
            ASSERT_EQ((*part)[i], 16384) << "frame " << i / 2 << " took the new gain early";
            ASSERT_EQ((*part)[i + 1], -16384);
        }
    // From the first frame of the second block on, 16384 * 0.5 = 8192 has to come out.
    for (std::size_t i = 0; i < next_block.size(); i += 2) {
        ASSERT_EQ(next_block[i], 8192) << "frame " << block + i / 2 << " kept the old gain";
        ASSERT_EQ(next_block[i + 1], -8192);
    }
}

// A source of a constant sample that counts what it was asked for.
class ConstantSource : public ports::SampleSource {
public:
    // `length` counts samples, not frames. `alive` is true from here until the destructor, so the
    // test can see when the output destroys the source it owns.
    ConstantSource(std::int16_t value, std::size_t length, std::shared_ptr<std::atomic<std::size_t>> asked,
                   std::shared_ptr<std::atomic<bool>> alive)
        : value_(value), left_(length), asked_(std::move(asked)), alive_(std::move(alive)) {
        alive_->store(true);
    }
    ~ConstantSource() override { alive_->store(false); }
    // Counts what was asked for, even where less is given. Returning fewer than `count` marks the
    // end: with 10 left, a request for 16 gets 10 and the next one 0.
    std::size_t fill(std::int16_t* samples, std::size_t count) override {
        *asked_ += count;
        std::size_t n = std::min(count, left_);
        std::fill(samples, samples + n, value_);
        left_ -= n;
        return n;
    }

private:
    std::int16_t value_;
    std::size_t left_;
    std::shared_ptr<std::atomic<std::size_t>> asked_;
    std::shared_ptr<std::atomic<bool>> alive_;
};

// An output with no device behind it, so `render` runs only when a test calls it.
class PulledOutput : public ports::AudioOutput {};

// The counters live here and not in the source, so they can be read after it is destroyed. One
// Source should make one source at a time, since a second would share the same count and flag.
struct Source {
    std::shared_ptr<std::atomic<std::size_t>> asked = std::make_shared<std::atomic<std::size_t>>(0);
    std::shared_ptr<std::atomic<bool>> alive = std::make_shared<std::atomic<bool>>(false);
    std::unique_ptr<ports::SampleSource> make(std::int16_t value, std::size_t length = 1'000'000) {
        return std::make_unique<ConstantSource>(value, length, asked, alive);
    }
};

// 0x5555 is 21845, neither silence nor a value expected by the tests here, so a sample that
// `render` leaves unwritten shows up.
std::vector<std::int16_t> render(ports::AudioOutput& output, std::size_t count) {
    std::vector<std::int16_t> samples(count, 0x5555);  // SDL hands over an uncleared buffer
    output.render(samples.data(), samples.size());
    return samples;
}

TEST(Output, FillsEverySampleWithSilenceWithoutSinks) {
    PulledOutput output;
    EXPECT_THAT(render(output, 64), testing::Each(0));
}

TEST(Output, APausedSinkContributesNothingAndIsNotRead) {
    PulledOutput output;
    Source source;
    auto sink = output.add_sink(source.make(700), true);
    EXPECT_THAT(render(output, 64), testing::Each(0));
    EXPECT_EQ(source.asked->load(), 0u);
    sink.play();
    EXPECT_THAT(render(output, 64), testing::Each(700));
    sink.pause();
    EXPECT_THAT(render(output, 64), testing::Each(0));
    // Of the three renders only the one between `play` and `pause` read the source, and it asked
    // for exactly the 64 samples it needed.
    EXPECT_EQ(source.asked->load(), 64u);
}

TEST(Output, AnEndedSourceIsPaddedWithSilenceAndReleased) {
    PulledOutput output;
    Source source;
    // The source holds 10 samples and 16 are rendered, so the last 6 have to be silence.
    auto sink = output.add_sink(source.make(300, 10), false);
    auto samples = render(output, 16);
    EXPECT_THAT(std::vector(samples.begin(), samples.begin() + 10), testing::Each(300));
    EXPECT_THAT(std::vector(samples.begin() + 10, samples.end()), testing::Each(0));
    EXPECT_THAT(render(output, 16), testing::Each(0));
    EXPECT_FALSE(source.alive->load()) << "the output let go of the ended source";
}

TEST(Output, ADroppedSinkStopsAndItsSourceIsReleasedByTheOutput) {
    PulledOutput output;
    Source source;
    {
        auto sink = output.add_sink(source.make(300), false);
        EXPECT_THAT(render(output, 8), testing::Each(300));
    }
    // Dropping the sink only ends its sound. The source is destroyed in the next `render`, so the
    // thread that drops a sink need not wait for one under way.
    EXPECT_TRUE(source.alive->load()) << "dropping the sink does not wait for the output";
    EXPECT_THAT(render(output, 8), testing::Each(0));
    EXPECT_FALSE(source.alive->load());
}

TEST(Output, SinksAreSummedAndClamped) {
    PulledOutput output;
    Source a, b, c;
    auto first = output.add_sink(a.make(20000), false);
    auto second = output.add_sink(b.make(-5000), false);
    EXPECT_THAT(render(output, 5000), testing::Each(15000));  // longer than the output's scratch buffer
    auto third = output.add_sink(c.make(20000), false);
    // 20000 - 5000 + 20000 = 35000, which is above the limit of 32767.
    EXPECT_THAT(render(output, 8), testing::Each(32767));
}

TEST(AudioCommand, ArgumentsForOneAndSeveralStreams) {
    struct Case {
        const char* name;
        std::vector<std::uint32_t> streams;
        double t, duration;
        std::vector<std::string> args;
    };
    const std::string one = "[0:a:1]aformat=sample_fmts=s16:sample_rates=48000:channel_layouts=stereo[t0]";
    // `apad` adds endless silence to each stream, so that a short one does not end the merged
    // sound early. `amerge` puts the channels side by side in the order of the streams, the left
    // and right pair per track that the mixer reads.
    const std::string two =
        "[0:a:0]aformat=sample_fmts=s16:sample_rates=48000:channel_layouts=stereo,apad[t0];"
        "[0:a:2]aformat=sample_fmts=s16:sample_rates=48000:channel_layouts=stereo,apad[t1];"
        "[t0][t1]amerge=inputs=2[mix]";
    // Because padded streams do not end by themselves, several streams need a `-t` of what
    // remains: 60 - 10 gives 00:00:50.000. A single stream is not padded and ends on its own.
    const Case cases[] = {
        {"one stream never gets -t", {1}, 5, 60,
         {"-ss", "00:00:05.000", "-i", "/m/a b.mkv", "-vn", "-filter_complex", one, "-map", "[t0]", "-f", "s16le",
          "-ar", "48000", "-"}},
        {"several streams end at the media's end", {0, 2}, 10, 60,
         {"-ss", "00:00:10.000", "-i", "/m/a b.mkv", "-vn", "-filter_complex", two, "-map", "[mix]", "-t",
          "00:00:50.000", "-f", "s16le", "-ar", "48000", "-"}},
        {"no seek from the start (a raw stream gives nothing after -ss 0)", {1}, 0, 60,
         {"-i", "/m/a b.mkv", "-vn", "-filter_complex", one, "-map", "[t0]", "-f", "s16le", "-ar", "48000", "-"}},
        {"several streams from the end on", {0, 2}, 60, 60,
         {"-ss", "00:01:00.000", "-i", "/m/a b.mkv", "-vn", "-filter_complex", two, "-map", "[mix]", "-f", "s16le",
          "-ar", "48000", "-"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The space in the path checks that it stays one argument.
        auto spec = player::audio_command("/bin/ffmpeg", "/m/a b.mkv", c.streams, c.t, c.duration);
        EXPECT_THAT(spec.args, ElementsAreArray(c.args));
        EXPECT_EQ(spec.program, "/bin/ffmpeg");
        EXPECT_EQ(spec.creation_flags, platform::CREATE_NO_WINDOW);
        // ffmpeg reads commands from its standard input, so it must not be given the program's
        // own.
        EXPECT_EQ(spec.stdin_mode, platform::Stdio::Null);
        EXPECT_EQ(spec.stdout_mode, platform::Stdio::Pipe);
        EXPECT_EQ(spec.stderr_mode, platform::Stdio::Null);
    }
}

}  // namespace
