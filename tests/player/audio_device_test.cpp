// The SDL output, run on SDL's disk driver, which writes what the device
// would play into a file.
#include <cmath>
#include <cstring>
#include <future>

#include <gtest/gtest.h>

#include "../preview/children.hpp"
#include "engine/preview/player.hpp"
#include "player_testing.hpp"
#include "toolkit/audio_device.hpp"

namespace {

using namespace std::chrono_literals;
using namespace player_testing;
using preview_testing::child_pids;
using preview_testing::eventually;
using testing_support::media;
using testing_support::ScopedEnv;
using testing_support::TempDir;

// Opens the SDL output on the disk driver and checks the 16-bit samples it writes, as if they had
// been heard. A DiskDevice has to exist before the output is opened, since it sets the environment
// that picks the driver and the file. Sound comes from a constant source or from a whole player,
// and the tests read the file back only once that sink, output or player is gone. The last test
// feeds the device nothing at all and checks that stopping and dropping a player still return.
struct DiskDevice {
    TempDir folder;
    std::string file = (folder / "device.raw").string();
    ScopedEnv driver{"SDL_AUDIODRIVER", "disk"};
    // Members are built in the order they are declared, so `folder` and `file` have to stand above
    // this line, which reads `file`.
    ScopedEnv target{"SDL_DISKAUDIOFILE", file.c_str()};

    std::vector<std::int16_t> played() const {
        std::string bytes = testing_support::read_file(file);
        // Halving rounds down, so an odd last byte is dropped: 5 bytes give 2 samples.
        std::vector<std::int16_t> samples(bytes.size() / 2);
        std::memcpy(samples.data(), bytes.data(), samples.size() * 2);
        return samples;
    }
};

// The counter is shared because the output takes ownership of the source, and the test still reads
// the count after both are gone. It is atomic because SDL asks for sound on a thread of its own.
class Constant : public ports::SampleSource {
public:
    explicit Constant(std::shared_ptr<std::atomic<std::size_t>> asked) : asked_(std::move(asked)) {}
    std::size_t fill(std::int16_t* samples, std::size_t count) override {
        *asked_ += count;
        std::fill(samples, samples + count, std::int16_t{1234});
        return count;
    }

private:
    std::shared_ptr<std::atomic<std::size_t>> asked_;
};

TEST(AudioDevice, APausedSinkContributesNothing) {
    for (bool paused : {true, false}) {
        SCOPED_TRACE(paused ? "paused" : "playing");
        DiskDevice device;
        auto asked = std::make_shared<std::atomic<std::size_t>>(0);
        {
            auto output = toolkit::open_audio_output();
            ASSERT_TRUE(output) << output.error();
            // The sink has to stay in a variable: dropping it would end the sound at once.
            auto sink = (*output)->add_sink(std::make_unique<Constant>(asked), paused);
            std::this_thread::sleep_for(300ms);
        }
        auto samples = device.played();
        // 4800 samples are 2400 stereo frames, 50 ms at 48000 Hz, well under the 300 ms slept.
        // Without this check an empty file would pass as silence.
        ASSERT_GT(samples.size(), 4800u) << "the device ran";
        if (paused) {
            // A count of zero shows that the paused source was not read, which silence in the file
            // alone would not prove.
            EXPECT_EQ(asked->load(), 0u);
            EXPECT_TRUE(std::all_of(samples.begin(), samples.end(), [](std::int16_t s) { return s == 0; }));
        } else {
            EXPECT_GT(asked->load(), 0u);
            // The device may write silence before the sink is added, so the check starts at the
            // first sample of the source.
            auto first = std::find(samples.begin(), samples.end(), std::int16_t{1234});
            ASSERT_NE(first, samples.end());
            // From its first sample on the source fills every buffer up to the close.
            EXPECT_EQ(std::count(first, samples.end(), std::int16_t{1234}), samples.end() - first);
        }
    }
}

// Root mean square of one side of interleaved stereo, as a share of full scale: a constant 16384
// gives 0.5. `from` must be even for channel 0 to be the left side, and the range must hold at
// least one frame, or the division is by zero.
double rms(const std::vector<std::int16_t>& samples, std::size_t from, std::size_t to, std::size_t channel) {
    double sum = 0;
    std::size_t n = 0;
    for (std::size_t i = from + channel; i < to; i += 2, ++n) sum += double(samples[i]) * samples[i];
    return std::sqrt(sum / double(n)) / 32768.0;
}

TEST(AudioDevice, TwoTonesMixAtTheirGains) {
    DiskDevice device;
    auto context = std::make_shared<testing_support::FakeContext>();
    const float gain0 = 1.0f, gain1 = 0.5f;
    const double amplitude0 = 0.5, amplitude1 = 0.25;  // tones.mkv, on both sides
    {
        player::VideoPlayer player;
        player.open_audio_output = toolkit::open_audio_output;
        player.load(160, 90, 4, 25, 0);
        // The gains are given out of track order on purpose, so they must be matched by track
        // number and not by position.
        player.set_track_gains({{1, gain1}, {0, gain0}});
        player.set_enabled_audio_streams({0, 1}, media("tones.mkv"));
        player.play(media("tones.mkv"), context, 4);
        ASSERT_TRUE(eventually([&] {
            player.poll(context);
            std::this_thread::sleep_for(2ms);
            return player.position >= 1.5;
        }));
        // A sine of amplitude A has an RMS of A / sqrt(2). Track 0 gives 20 * log10(0.5 / 1.414) =
        // -9.03 dB, track 1 with 0.25 * 0.5 gives -21.07 dB.
        auto expected_level = [](double amplitude, float gain) {
            return 20 * std::log10(amplitude * gain / std::sqrt(2.0));
        };
        EXPECT_NEAR(*player.track_level(0), expected_level(amplitude0, gain0), 0.2);
        EXPECT_NEAR(*player.track_level(1), expected_level(amplitude1, gain1), 0.2);
        player.pause();
    }
    auto samples = device.played();
    auto first = std::find_if(samples.begin(), samples.end(), [](std::int16_t s) { return s != 0; });
    auto last = std::find_if(samples.rbegin(), samples.rend(), [](std::int16_t s) { return s != 0; });
    ASSERT_NE(first, samples.end());
    // `last` counts the silent samples at the back, so `end` is one past the last sound: 0 0 5 6 0
    // gives begin 2 and end 4.
    std::size_t begin = std::size_t(first - samples.begin()), end = samples.size() - std::size_t(last - samples.rbegin());
    ASSERT_GT(end - begin, 2u * 48000) << "at least a second of sound";
    // Away from the edges, where a buffer may hold part silence.
    std::size_t from = begin + 2 * 4800, to = end - 2 * 4800;
    // The first sound may fall on a right sample, which would swap the two sides in `rms`.
    from -= from % 2;
    // Tones of different pitch add by power, not by amplitude: sqrt(0.125 + 0.0078) = 0.364.
    double expected = std::sqrt(std::pow(amplitude0 * gain0, 2) / 2 + std::pow(amplitude1 * gain1, 2) / 2);
    EXPECT_NEAR(rms(samples, from, to, 0), expected, expected * 0.01);
    EXPECT_NEAR(rms(samples, from, to, 1), expected, expected * 0.01);
}

// A frame of 2 by 2 pixels with 4 bytes each, written as two hex digits a byte: 32 characters.
std::string one_frame_hex() { return std::string(2 * 2 * 4 * 2, '7'); }

TEST(AudioDevice, StopAndDropReturnWhileTheDeviceWaitsOnASilentPipe) {
    DiskDevice device;
    ScopedEnv video("FAKE_TOOL_STEPS_filter_threads", ("outhex:" + one_frame_hex() + "|hang").c_str());
    ScopedEnv audio("FAKE_TOOL_STEPS_vn", "hang");
    auto context = std::make_shared<testing_support::FakeContext>();
    auto player = std::make_unique<player::VideoPlayer>();
    player->ffmpeg_path = testing_support::tool("fake_tool").string();
    player->open_audio_output = toolkit::open_audio_output;
    player->load(2, 2, 10, 25, 0);
    player->set_enabled_audio_streams({0}, "/m/clip.mkv");
    // The drop has to come last: it leaves `player` empty, while a stopped player can play again.
    for (bool drop : {false, true}) {
        SCOPED_TRACE(drop ? "dropped" : "stopped");
        player->play("/m/clip.mkv", context, 10);
        ASSERT_TRUE(inside(*player).audio_child);
        ASSERT_TRUE(eventually([&] {
            player->poll(context);
            return inside(*player).clock.has_value();  // the sink plays: the device reads the pipe
        }));
        // Gives the device time to get into its read of the silent pipe, so the stop or drop meets
        // a blocked reader.
        std::this_thread::sleep_for(100ms);
        auto done = std::async(std::launch::async, [&] {
            if (drop)
                player.reset();
            else
                player->stop_playback();
        });
        ASSERT_EQ(done.wait_for(20s), std::future_status::ready);
    }
    EXPECT_TRUE(eventually([] { return child_pids().empty(); }));
}

}  // namespace
