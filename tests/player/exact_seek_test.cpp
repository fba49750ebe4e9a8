// Playback of sources that ffmpeg cannot seek by key frame: the picture
// starts at the frame the clock counts from, each frame is shown with its own
// time, and the sound starts at that time too.
#include <atomic>
#include <cmath>
#include <cstring>
#include <thread>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "../preview/children.hpp"
#include "engine/media/frame_index.hpp"
#include "engine/media/probe.hpp"
#include "engine/preview/frame_numbers.hpp"
#include "engine/preview/player.hpp"
#include "engine/preview/player_audio.hpp"
#include "player_testing.hpp"

namespace {

using namespace std::chrono_literals;
using namespace player_testing;
using player::PlayState;
using testing_support::FakeContext;
using testing_support::media;
using testing_support::real_tool;
using testing_support::ScopedEnv;
using testing_support::tool;
using Clock = std::chrono::steady_clock;

// Plays numbered pictures and compares the number seen on each with the position the player
// reports. `open` probes a file and scans its frame index, `check_playback` hands both to a player
// parked at a frame, and `play_through` polls until the out point and records what was shown. The
// sound test goes round the player: it runs the playback audio command from several times and
// finds where each result lies in a decode of the whole file.
const std::atomic<bool> not_cancelled{false};

struct Opened {
    MediaInfo info;
    std::shared_ptr<media::FrameIndex> index;
};

// With `wait_for_index` false the index comes back while its scan may still be running.
Opened open(const char* file, bool wait_for_index = true) {
    auto probed = MediaInfo::probe(media(file), real_tool("ffprobe").string());
    EXPECT_TRUE(probed) << file;
    Opened opened{std::move(probed).value(), nullptr};
    opened.index = media::FrameIndex::scan(real_tool("ffprobe"), media(file), opened.info.container_start);
    if (wait_for_index) {
        EXPECT_TRUE(opened.index->wait(not_cancelled, 60s)) << "hang guard";
    }
    return opened;
}

struct Shown {
    int number;
    double position;
};

// Playback only moves on when polled, so this loop drives it until the player leaves Playing at
// `out`. The 30 seconds only guard against a hang.
std::vector<Shown> play_through(player::VideoPlayer& player, const ports::ContextHandle& context, double out) {
    std::vector<Shown> shown;
    int last_uploads = 0;
    auto guard = Clock::now() + 30s;
    while (player.state == PlayState::Playing && Clock::now() < guard) {
        player.set_out_point(out);
        player.poll(context);
        // Null as long as no picture has been shown.
        auto* texture = dynamic_cast<testing_support::FakeTexture*>(player.shown_texture.get());
        // A changed upload count marks a new picture, so a frame that stays up over several polls
        // is recorded once.
        if (texture && texture->uploads != last_uploads) {
            last_uploads = texture->uploads;
            shown.push_back({frame_number(texture->image()), player.position});
        }
        // At 25 frames a second a picture lasts 40 ms, so polling every 2 ms sees each one with
        // time to spare.
        std::this_thread::sleep_for(2ms);
    }
    return shown;
}

// `out` is exclusive: with first 7 and out 20 the pictures run from 7 to 19.
void check_playback(const char* file, const Opened& opened, int first, int out) {
    SCOPED_TRACE(file);
    auto context = std::make_shared<FakeContext>();
    player::VideoPlayer player;
    // A negative delay counts as 0, and so does NaN, since fmax returns its other argument then.
    const double start = std::fmax(opened.info.start_delay, 0.0);
    player.load(160, 90, opened.info.duration, 25, start, opened.index);
    // Parking puts the playhead on the first frame before `play`, which is given only the out
    // point.
    player.park(frame_time(first, start, 25));
    player.play(media(file), context, frame_time(out, start, 25));
    auto shown = play_through(player, context, frame_time(out, start, 25));
    ASSERT_FALSE(shown.empty()) << "no picture";
    EXPECT_EQ(shown.front().number, first);
    EXPECT_EQ(shown.back().number, out - 1);
    for (std::size_t i = 0; i < shown.size(); ++i) {
        if (i > 0) {
            // Frames may be skipped on a slow machine, but none may repeat or run backwards.
            EXPECT_GT(shown[i].number, shown[i - 1].number);
        }
        // The time reported is the time of the frame shown.
        EXPECT_EQ(frame_index_at(shown[i].position, start, 25), shown[i].number);
    }
}

TEST(ExactSeekPlayback, StartsAtTheFrameOfThePlayhead) {
    struct Case {
        const char* file;
        int first, out;
    };
    // One file is entered both near its start and about five seconds in.
    for (auto c : {Case{"fnum_g12.ts", 7, 20}, Case{"fnum_g12.ts", 130, 140}, Case{"fnum_one_key.ts", 101, 110},
                   Case{"fnum_offset.ts", 49, 56}, Case{"fnum_g12.mpg", 23, 30}})
        check_playback(c.file, open(c.file), c.first, c.out);
}

TEST(ExactSeekPlayback, WhileTheIndexScansPlaybackStillStartsAtTheRightFrame) {
    // An index whose scan never ends: the decode starts from the beginning.
    Opened opened = open("fnum_g12.ts", false);
    // Has to be set before the scan below starts the fake tool, which takes its steps from it.
    ScopedEnv steps("FAKE_TOOL_STEPS", "hang");
    opened.index = media::FrameIndex::scan(tool("fake_tool"), media("fnum_g12.ts"), opened.info.container_start);
    check_playback("fnum_g12.ts", opened, 17, 24);
    // The player inside `check_playback` is gone by now, so this lets go of the last reference to
    // the index, and the hanging scan has to end with it.
    opened.index.reset();
    EXPECT_TRUE(preview_testing::eventually([] { return preview_testing::child_pids().empty(); }, 10s));
}

// The left channel of a playback audio decode of one track, as the mixer reads it.
std::vector<std::int16_t> decode_sound(const platform::ProcessSpec& spec) {
    auto child = platform::Child::spawn(spec);
    EXPECT_TRUE(child);
    if (!child) return {};
    auto out = child->take_stdout();
    // Read to the end before waiting: a child blocked on a full pipe would never exit. Ten seconds
    // of sound are 1.92 MB, far below the 64 MiB limit.
    std::string bytes = out.read_all(64 << 20).bytes;
    out.close();
    (void)child->wait();
    // A stereo frame takes 4 bytes, the left sample first. A cut last frame is dropped.
    std::vector<std::int16_t> left(bytes.size() / 4);
    for (std::size_t i = 0; i < left.size(); ++i) std::memcpy(&left[i], bytes.data() + 4 * i, 2);
    return left;
}

TEST(ExactSeekPlayback, TheSoundStartsAtTheTimeOfTheFirstFrame) {
    // White noise: a stretch of it matches the whole decode at one place only.
    const auto path = media("noise.ts").string();
    auto probed = MediaInfo::probe(path, real_tool("ffprobe").string());
    ASSERT_TRUE(probed);
    const double start = std::fmax(probed.value().start_delay, 0.0);
    // The reference: the same command from time 0, so a sample's place in it divided by 48000 is
    // its time.
    auto whole = decode_sound(player::audio_command(real_tool("ffmpeg"), path, {0}, 0, 10));
    ASSERT_GT(whole.size(), 48000u * 9);
    for (int n : {7, 50, 131, 230}) {
        const double t = frame_time(n, start, 25);
        auto sound = decode_sound(player::audio_command(real_tool("ffmpeg"), path, {0}, t, 10));
        // 256 samples a tenth of a second in, looked for within 50 ms of where they belong.
        const std::size_t in = 4800, length = 256;
        ASSERT_GT(sound.size(), in + length);
        // For a `t` of 2.0 s this is 96000 + 4800 = 100800.
        const auto expected = static_cast<std::ptrdiff_t>(std::llround(t * 48000)) + std::ptrdiff_t(in);
        std::ptrdiff_t best = -1;
        double best_score = -1;
        for (std::ptrdiff_t at = expected - 2400; at <= expected + 2400; ++at) {
            // Near either end part of the search range lies outside the reference.
            if (at < 0 || std::size_t(at) + length > whole.size()) continue;
            double score = 0;
            // The sum of products peaks where the two stretches of noise line up; elsewhere the
            // signs differ at random and the terms largely cancel. Doubles keep the sum from
            // overflowing.
            for (std::size_t k = 0; k < length; ++k) score += double(sound[in + k]) * double(whole[std::size_t(at) + k]);
            if (score > best_score) {
                best_score = score;
                best = at;
            }
        }
        // Taking `in` off again turns the place of the match into the start of the sound. A match
        // that was never found leaves `best` at -1, which fails here. One millisecond is 48
        // samples.
        EXPECT_NEAR(double(best - std::ptrdiff_t(in)) / 48000.0, t, 0.001) << "frame " << n;
    }
}

}  // namespace
