// The video player: its decode shape and command, the clock and the frame
// channel driven by a fake ffmpeg, and real playback of the frame-numbered
// clip with its children checked in /proc.
#include <cmath>
#include <future>
#include <limits>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "../preview/children.hpp"
#include "engine/preview/frame_numbers.hpp"
#include "engine/preview/player.hpp"
#include "player_testing.hpp"

namespace {

using namespace std::chrono_literals;
using namespace player_testing;
using player::PlayState;
using player::StepOutcome;
using preview_testing::child_pids;
using preview_testing::eventually;
using testing::ElementsAreArray;
using testing_support::FakeContext;
using testing_support::media;
using testing_support::ScopedEnv;
using testing_support::tool;
using Clock = std::chrono::steady_clock;

std::shared_ptr<FakeContext> fake_context() { return std::make_shared<FakeContext>(); }

// Runs `work` on another thread; false when it has not returned within the
// hang guard.
template <class Work>
bool returns(Work work) {
    // The future that std::async returns waits in its destructor, so `work` has ended by the time
    // this function returns, even after a timeout. That is why callers can pass lambdas that
    // capture their locals by reference.
    auto done = std::async(std::launch::async, work);
    return done.wait_for(20s) == std::future_status::ready;
}

TEST(DecodeShape, PreviewSizeAndFilterThreads) {
    struct Case {
        std::uint32_t w, h;
        double fps;
        unsigned processors;
        std::uint32_t preview_w, preview_h;
        std::uint64_t threads;
    };
    // A portrait picture is not held to 480 lines: 1080 x 1920 becomes 854 wide and 854 * 1920 /
    // 1080 = 1518 high. Odd sizes go up to the next even number (161 x 91 to 162 x 92), and 640 x
    // 480 is not enlarged. Threads grow with the pixel rate, so 4K at 240 gets 8 where 4K at 60
    // gets 2, but they stay within the processors given, and a count of 0 still yields one thread.
    const Case cases[] = {
        {1920, 1080, 30, 16, 854, 480, 1},  {1920, 1080, 120, 16, 854, 480, 1}, {3840, 2160, 60, 16, 854, 480, 2},
        {3840, 2160, 240, 16, 854, 480, 8}, {3840, 2160, 240, 4, 854, 480, 4},  {3840, 2160, 240, 0, 854, 480, 1},
        {1080, 1920, 30, 16, 854, 1518, 1}, {640, 480, 25, 16, 640, 480, 1},    {853, 480, 25, 16, 854, 480, 1},
        {161, 91, 0.5, 16, 162, 92, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << " at " << c.fps);
        auto shape = player::decode_shape(c.w, c.h, c.fps, c.processors);
        EXPECT_EQ(shape.width, c.preview_w);
        EXPECT_EQ(shape.height, c.preview_h);
        EXPECT_EQ(shape.threads, c.threads);
    }
}

TEST(VideoCommand, Arguments) {
    // `-ss` stands before `-i`, so ffmpeg seeks in the input instead of decoding and discarding
    // 65.5 s. `setpts=PTS-STARTPTS` then moves the first frame to time 0 before `fps` lays the
    // frames on an even grid. The capital V in `0:V:0` passes over cover pictures, which a small v
    // would count as video.
    auto spec = player::video_command("/bin/ffmpeg", "/m/clip one.mp4", 65.5, 854, 480, 30000.0 / 1001.0, 2);
    EXPECT_THAT(spec.args, ElementsAreArray<std::string>({"-filter_threads", "2", "-ss", "00:01:05.500", "-i",
                                                          "/m/clip one.mp4", "-map", "0:V:0", "-vf",
                                                          "setpts=PTS-STARTPTS,scale=854:480,fps=29.97002997002997",
                                                          "-pix_fmt", "rgba", "-f", "rawvideo", "-"}));
    EXPECT_EQ(spec.creation_flags, platform::CREATE_NO_WINDOW);
    EXPECT_EQ(spec.stdin_mode, platform::Stdio::Null);
    EXPECT_EQ(spec.stdout_mode, platform::Stdio::Pipe);
    EXPECT_EQ(spec.stderr_mode, platform::Stdio::Null);
}

TEST(Deliver, WakesTheGuiOnlyWhenItHadTakenEveryFrame) {
    auto context = fake_context();
    auto [sender, receiver] = channel::make_bounded<player::FrameItem>(3);
    std::atomic<std::int64_t> queued{0};
    // The repaint count is not reset between steps, so `wakes_after` is a running total: the first
    // and the third step add one each, the second adds none.
    struct Step {
        std::int64_t queued_before;
        int wakes_after;
    };
    // -1: the GUI took a frame before the reader counted it.
    for (auto step : {Step{0, 1}, Step{1, 1}, Step{-1, 2}}) {
        // A count of 0 or less before the delivery means no frame was waiting for the GUI, so it
        // has to be woken. With one frame already waiting, the wake for that frame still covers
        // the new one.
        queued.store(step.queued_before);
        ASSERT_TRUE(player::deliver(sender, queued, *context, ports::Image{1, 1, {0, 0, 0, 0}}));
        EXPECT_EQ(queued.load(), step.queued_before + 1);
        EXPECT_EQ(context->delayed_repaints.load(), step.wakes_after);
        (void)receiver.try_recv();
    }
    // Assigning an empty receiver drops the real one and closes the channel. The send then fails,
    // and `deliver` has to answer false rather than wait for room.
    receiver = channel::Receiver<player::FrameItem>();
    EXPECT_FALSE(player::deliver(sender, queued, *context, ports::Image{1, 1, {0, 0, 0, 0}}));
}

TEST(Pacer, WakesTheGuiAtTheCurrentDeadlineOnly) {
    auto context = fake_context();
    auto pacer = player::Pacer::start(context);
    ASSERT_TRUE(pacer);
    pacer->wake_at(Clock::now() + 30ms);
    pacer->cancel();
    pacer->wake_at(Clock::now() + 60ms);
    pacer->wake_at(Clock::now() + 40ms);  // replaces the later one
    ASSERT_TRUE(eventually([&] { return context->delayed_repaints.load() == 1; }));
    // The one repaint counted so far belongs to the 40 ms deadline. If the cancelled 30 ms or the
    // replaced 60 ms deadline still fired, the count would be 2 after this sleep.
    std::this_thread::sleep_for(100ms);  // past both replaced deadlines
    EXPECT_EQ(context->delayed_repaints.load(), 1) << "a replaced or cleared deadline never fires";

    // The test keeps its own reference to the state that the pacer shares with its thread. After
    // the reset, a use count of 1 means that the thread has let go of its copy too, which can
    // happen a little after `stop` is set, hence the wait.
    auto shared = pacer->shared();
    pacer.reset();
    EXPECT_TRUE(shared->stop.load());
    EXPECT_TRUE(eventually([&] { return shared.use_count() == 1; })) << "the pacer thread ended";
}

// ---- With a fake ffmpeg that writes 2 x 2 frames, frame k filled with byte k ----

std::string frames_hex(int count) {
    static const char digits[] = "0123456789abcdef";
    std::string hex;
    // One 2 x 2 RGBA frame is 2 * 2 * 4 = 16 bytes, each written as two hex digits. Frame 1 is
    // "01" sixteen times, and three frames give 96 digits. The number fits one byte, so frames are
    // distinct only for k up to 255.
    for (int k = 0; k < count; ++k)
        for (int i = 0; i < 16; ++i) {
            hex.push_back(digits[(k >> 4) & 15]);
            hex.push_back(digits[k & 15]);
        }
    return hex;
}

// Each byte of a fake frame holds the frame's number, so the first one identifies the picture. A
// texture must already be shown, because the pointer is followed unchecked.
int shown_byte(player::VideoPlayer& player) { return shown_image(player.shown_texture).rgba.at(0); }

// Counts the pictures written into the player's one video texture, which tells dropped frames from
// shown ones. The texture has to exist already; the cast throws if it is not the fake one.
int uploads(player::VideoPlayer& player) {
    return dynamic_cast<testing_support::FakeTexture&>(*inside(player).video_texture).uploads;
}

// The video decode runs the steps of FAKE_TOOL_STEPS_filter_threads, the
// audio decode those of FAKE_TOOL_STEPS_vn.
struct FakeDecode {
    FakeDecode(const std::string& video_steps, const std::string& audio_steps = "hang")
        : video("FAKE_TOOL_STEPS_filter_threads", video_steps.c_str()),
          audio("FAKE_TOOL_STEPS_vn", audio_steps.c_str()) {}
    // Children inherit the environment when they are started, so a FakeDecode has to be in place
    // before `play` and stay until the last decode of the test has started.
    ScopedEnv video, audio;
};

std::unique_ptr<player::VideoPlayer> fake_player(double fps = 25) {
    auto made = std::make_unique<player::VideoPlayer>();
    made->ffmpeg_path = tool("fake_tool").string();
    // The 2 x 2 size has to match `frames_hex`: the player cuts the byte stream into frames by
    // size alone. The player lives behind a pointer so that a test can destroy it at a chosen
    // moment.
    made->load(2, 2, 10, fps, 0);
    return made;
}

TEST(Player, APollShowsOnlyTheNewestDueFrameAndStopsBeforeOut) {
    // Four frames are written and then the pipe stays open in silence. OUT is frame 4, due at 4 /
    // 25 = 0.16 s, so the player has to stop because of the OUT point and not because the stream
    // ended.
    FakeDecode decode("outhex:" + frames_hex(4) + "|hang");
    auto context = fake_context();
    auto owner = fake_player();
    auto& player = *owner;
    player.play("/m/clip.mp4", context, frame_time(4, 0, 25));
    ASSERT_EQ(player.state, PlayState::Playing);
    ASSERT_TRUE(eventually([&] {
        player.poll(context);
        return player.shown_texture != nullptr;
    }));
    EXPECT_EQ(shown_byte(player), 0);
    // Frames 1 to 3 must be waiting before the sleep. Otherwise the single poll below could find
    // fewer of them, and the test would measure the speed of the decode instead of the choice
    // among due frames.
    ASSERT_TRUE(eventually([&] { return inside(player).queued->load() == 3; }));
    std::this_thread::sleep_for(200ms);  // five frames are due by now
    player.poll(context);
    // One poll takes the three waiting frames, which makes four with frame 0, but uploads just the
    // last. That gives two uploads in all: frame 0 and frame 3.
    EXPECT_EQ(inside(player).received, 4u);
    EXPECT_EQ(shown_byte(player), 3);
    EXPECT_EQ(uploads(player), 2) << "late frames are dropped before upload";
    EXPECT_EQ(player.state, PlayState::Paused) << "frame 4 is the OUT frame";
    EXPECT_DOUBLE_EQ(*player.shown_time, frame_time(3, 0, 25));
    EXPECT_TRUE(inside(player).video_child) << "the decode waits at OUT";
    // An empty `end_frame` sets this pause apart from one at the end of the stream, so playing on
    // remains possible.
    EXPECT_FALSE(player.end_frame);

    auto pid = inside(player).video_child->id();
    player.play("/m/clip.mp4", context, 1.0);
    EXPECT_EQ(player.state, PlayState::Playing);
    EXPECT_EQ(inside(player).video_child->id(), pid) << "resuming keeps the decode";
    // Counted over the whole test, with both calls of `play` and all polls included.
    EXPECT_EQ(context->repaints.load(), 1);
}

TEST(Player, StepsThroughDecodedFramesWhilePaused) {
    FakeDecode decode("outhex:" + frames_hex(3) + "|hang");
    auto context = fake_context();
    auto owner = fake_player();
    auto& player = *owner;
    EXPECT_EQ(player.step_on(context), StepOutcome::NothingToStep) << "idle";
    player.play("/m/clip.mp4", context, 10);
    EXPECT_EQ(player.step_on(context), StepOutcome::NothingToStep) << "playing";
    player.pause();
    // Nothing has polled yet, so all three frames still sit in the channel, frame 0 among them.
    // The first step therefore has to pass over frame 0 and show frame 1, which is 1 / 25 = 0.04 s
    // into the clip.
    ASSERT_TRUE(eventually([&] { return inside(player).queued->load() == 3; }));
    EXPECT_EQ(player.step_on(context), StepOutcome::Shown);
    EXPECT_EQ(shown_byte(player), 1) << "the first frame of a decode is the one already shown";
    EXPECT_DOUBLE_EQ(player.position, frame_time(1, 0, 25));
    EXPECT_EQ(player.step_on(context), StepOutcome::Shown);
    EXPECT_EQ(shown_byte(player), 2);
    EXPECT_DOUBLE_EQ(player.position, frame_time(2, 0, 25));
    // The fake tool hangs with its pipe open, so another frame could still come. A stream that has
    // ended answers NothingToStep instead.
    EXPECT_EQ(player.step_on(context), StepOutcome::NotReady) << "the next frame has not arrived";
}

TEST(Player, TheEndOfTheStreamPausesOnTheLastFrameAndEndsTheDecode) {
    // Without a "hang" step the tool exits after two frames. OUT is 10 s away, so only the end of
    // the stream can stop the player here.
    FakeDecode decode("outhex:" + frames_hex(2));
    auto context = fake_context();
    auto owner = fake_player();
    auto& player = *owner;
    player.play("/m/clip.mp4", context, 10);
    ASSERT_TRUE(eventually([&] {
        player.poll(context);
        return player.state != PlayState::Playing;
    }));
    EXPECT_EQ(player.state, PlayState::Paused);
    EXPECT_EQ(shown_byte(player), 1);
    // The channel and the child are both given up at the end of the stream. This is what makes a
    // later step answer NothingToStep rather than NotReady, which would have a caller wait for a
    // frame that can't come.
    EXPECT_FALSE(inside(player).frames.valid());
    EXPECT_FALSE(inside(player).video_child);
    EXPECT_EQ(player.step_on(context), StepOutcome::NothingToStep);
    EXPECT_TRUE(eventually([] { return child_pids().empty(); }));
}

TEST(Player, NothingHappensWithoutMediaOrWithoutFfmpeg) {
    auto context = fake_context();
    // This player has a program it could start but was given no media; the second has media and a
    // program that can't start. Both have to stay idle, with no decode left half set up.
    player::VideoPlayer idle;
    idle.ffmpeg_path = tool("fake_tool").string();
    idle.play("/m/clip.mp4", context, 10);
    EXPECT_EQ(idle.state, PlayState::Idle);
    EXPECT_FALSE(inside(idle).video_child);

    player::VideoPlayer missing;
    missing.ffmpeg_path = "/nonexistent/ffmpeg";
    missing.load(2, 2, 10, 25, 0);
    // A position other than 0 shows that the failed start leaves the parked place alone.
    missing.park(3);
    missing.play("/m/clip.mp4", context, 10);
    EXPECT_EQ(missing.state, PlayState::Idle);
    EXPECT_EQ(missing.position, 3);
    EXPECT_FALSE(inside(missing).frames.valid());
}

TEST(Player, TheClockRunsAtTheMediaRateAndUnusableRatesPlayAt25) {
    struct Case {
        double fps;
        double frame_seconds;
    };
    // A rate of 0.5 gives a frame every 2 s, and 25 gives one every 0.04 s. Zero, negative, NaN
    // and infinite rates would make the frame time useless or endless, so they have to behave
    // exactly like 25.
    const Case cases[] = {{0.5, 2.0}, {25, 0.04}, {0, 0.04}, {-3, 0.04}, {std::nan(""), 0.04},
                          {std::numeric_limits<double>::infinity(), 0.04}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fps);
        FakeDecode decode("outhex:" + frames_hex(3) + "|hang");
        auto context = fake_context();
        auto owner = fake_player(c.fps);
        auto& player = *owner;
        player.play("/m/clip.mp4", context, 10);
        inside(player).pacer.reset();  // without a pacer the next frame is asked of the toolkit
        ASSERT_TRUE(eventually([&] {
            player.poll(context);
            return player.shown_texture != nullptr;
        }));
        // The next frame is due one frame after the first, plus the toolkit's frame time.
        double delay = double(context->last_delay_ns.load()) / 1e9 - 1.0 / 60.0;
        // The margin is wider below than above: time that passes between the start of the clock
        // and the request shortens the remaining delay, while nothing should lengthen it beyond
        // one frame.
        EXPECT_GT(delay, c.frame_seconds - 0.02);
        EXPECT_LE(delay, c.frame_seconds + 0.001);
    }
}

TEST(Player, StopReturnsAtOnceWhileTheDecodesWriteNothing) {
    // The first picture starts the clock and lets the sink play, so the
    // output's thread sits in a read of the silent audio pipe.
    FakeDecode decode("outhex:" + frames_hex(1) + "|hang", "hang");
    auto context = fake_context();
    auto capture = std::make_shared<Capture>();
    {
        auto owner = fake_player();
    auto& player = *owner;
        player.open_audio_output = thread_output(capture);
        player.set_enabled_audio_streams({0}, "/m/clip.mp4");
        player.play("/m/clip.mp4", context, 10);
        ASSERT_TRUE(inside(player).audio_child);
        ASSERT_TRUE(eventually([&] {
            player.poll(context);
            return player.shown_texture != nullptr;
        }));
        std::this_thread::sleep_for(50ms);
        // The stop runs on another thread so that a read which is never woken shows up as a failed
        // expectation after the guard time.
        EXPECT_TRUE(returns([&] { player.stop_playback(); }));
        EXPECT_FALSE(inside(player).video_child);
        EXPECT_FALSE(inside(player).audio_child);
        player.play("/m/clip.mp4", context, 10);
        ASSERT_TRUE(eventually([&] {
            // The second round waits for the clock, which the first picture of the new decode
            // starts. A texture alone could still be the one from the round before.
            player.poll(context);
            return inside(player).clock.has_value();
        }));
        std::this_thread::sleep_for(50ms);
        // The destructor has to end the blocked read by itself here, since no `stop_playback`
        // comes before it.
        EXPECT_TRUE(returns([&] { owner.reset(); })) << "dropping the player";
    }
    EXPECT_TRUE(eventually([] { return child_pids().empty(); }));
}

TEST(Player, WhileTheMetersRunThePictureIsRedrawnForThemEvenWithNoNewFrame) {
    // One picture, then the decodes write nothing: only the meters need
    // the window drawn again, at their own cadence.
    for (bool with_device : {true, false}) {
        SCOPED_TRACE(with_device ? "with a device" : "without a device");
        FakeDecode decode("outhex:" + frames_hex(1) + "|hang", "hang");
        auto context = fake_context();
        auto capture = std::make_shared<Capture>();
        auto owner = fake_player();
        auto& player = *owner;
        if (with_device) player.open_audio_output = thread_output(capture);
        player.set_enabled_audio_streams({0}, "/m/clip.mp4");
        player.play("/m/clip.mp4", context, 10);
        ASSERT_TRUE(eventually([&] {
            player.poll(context);
            return player.shown_texture != nullptr;
        }));
        std::this_thread::sleep_for(100ms);  // the second frame is due and missing
        // Frame 1 was due after 40 ms and never comes, so this poll has no picture to show or to
        // schedule. A repaint it asks for can only be for the meters.
        const int before = context->delayed_repaints.load();
        player.poll(context);
        if (with_device) {
            EXPECT_EQ(context->delayed_repaints.load(), before + 1);
            // The meters ask again after 50 ms, and the toolkit's predicted frame time is added on
            // top, as it is for a delay until the next picture.
            EXPECT_EQ(context->last_delay_ns.load(), (50ms + context->predicted_frame_time()).count());
        } else {
            EXPECT_EQ(context->delayed_repaints.load(), before) << "nothing to redraw";
        }
        player.stop_playback();
    }
    EXPECT_TRUE(eventually([] { return child_pids().empty(); }));
}

// ---- Real ffmpeg ----

std::unique_ptr<player::VideoPlayer> fnum_player() {
    auto made = std::make_unique<player::VideoPlayer>();
    // Ten seconds at 25 frames a second are the frames 0 to 249, and each picture carries its own
    // number.
    made->load(160, 90, 10, 25, 0);
    return made;
}

struct Shown {
    int number;
    double position;
    double seconds;  // since the player's clock started
};

// Polls like the GUI until the player stops playing; records every new picture.
std::vector<Shown> play_through(player::VideoPlayer& player, const ports::ContextHandle& context, double out) {
    std::vector<Shown> shown;
    int last_uploads = 0;
    auto guard = Clock::now() + 20s;
    while (player.state == PlayState::Playing && Clock::now() < guard) {
        player.set_out_point(out);
        player.poll(context);
        // The player reuses one texture, so a changed upload count is the sign of a new picture.
        // Counting starts at 0 in each call, so the first poll that finds an uploaded texture is
        // recorded.
        if (inside(player).video_texture && uploads(player) != last_uploads) {
            last_uploads = uploads(player);
            double seconds = inside(player).clock ? std::chrono::duration<double>(Clock::now() - *inside(player).clock).count() : 0;
            shown.push_back({frame_number(shown_image(player.shown_texture)), player.position, seconds});
        }
        std::this_thread::sleep_for(2ms);
    }
    return shown;
}

TEST(Playback, ShowsTheFramesInOrderOnTheClockAndStopsBeforeOut) {
    auto context = fake_context();
    auto owner = fnum_player();
    auto& player = *owner;
    auto clip = media("fnum.mp4");
    // At 25 frames a second, 1.0 s is frame 25 and the OUT point at 3.0 s is frame 75, so 25 to 74
    // may be shown. A slow machine may skip some, which is why the numbers need only rise.
    player.park(1.0);
    player.play(clip, context, 3.0);
    auto shown = play_through(player, context, 3.0);
    ASSERT_GE(shown.size(), 2u);
    EXPECT_EQ(shown.front().number, 25);
    EXPECT_EQ(shown.back().number, 74) << "the frame before the OUT frame 75";
    for (std::size_t i = 0; i < shown.size(); ++i) {
        SCOPED_TRACE(shown[i].number);
        if (i > 0) {
            EXPECT_GT(shown[i].number, shown[i - 1].number);
        }
        EXPECT_DOUBLE_EQ(shown[i].position, frame_time(shown[i].number, 0, 25));
        // Never ahead of the clock: frame 25 + k is due k / 25 s after the first.
        EXPECT_LE(shown[i].number - 25, std::floor(shown[i].seconds * 25 + 1e-6));
    }
    // 49 frame times from the first to the last frame; a hang guard above it.
    EXPECT_GE(shown.back().seconds, 49 / 25.0 - 0.002);
    EXPECT_LT(shown.back().seconds, 49 / 25.0 + 1.5);
    EXPECT_EQ(player.state, PlayState::Paused);
    ASSERT_TRUE(inside(player).video_child) << "paused at OUT with the decode alive";

    auto pid = inside(player).video_child->id();
    // The new OUT at 3.2 s is frame 80, so frames 75 to 79 remain. The unchanged process id shows
    // that the waiting decode went on and no new one was started.
    player.play(clip, context, 3.2);
    auto more = play_through(player, context, 3.2);
    ASSERT_FALSE(more.empty());
    EXPECT_EQ(more.front().number, 75) << "playing on continues with the next frame";
    EXPECT_EQ(more.back().number, 79);
    ASSERT_TRUE(inside(player).video_child);
    EXPECT_EQ(inside(player).video_child->id(), pid);
}

TEST(Playback, AnOutAtTheEndOfTheStreamLeavesNoChildNotEvenAZombie) {
    auto context = fake_context();
    auto owner = fnum_player();
    auto& player = *owner;
    auto clip = media("fnum.mp4");
    player.park(frame_time(240, 0, 25));
    // OUT equals the duration, which would be frame 250. The last frame is 249, so the stream ends
    // before OUT is reached, and the decode has to be reaped without a stop from the caller.
    player.play(clip, context, player.duration);
    auto shown = play_through(player, context, player.duration);
    ASSERT_FALSE(shown.empty());
    EXPECT_EQ(shown.back().number, 249);
    EXPECT_EQ(player.state, PlayState::Paused);
    EXPECT_FALSE(inside(player).video_child);
    // child_pids lists every child of ours, exited and unreaped (state Z) too.
    EXPECT_TRUE(eventually([] { return child_pids().empty(); }, 5s));
    EXPECT_EQ(player.step_on(context), StepOutcome::NothingToStep);
}

TEST(Playback, ARawStreamPlaysFromItsFirstFrame) {
    auto context = fake_context();
    auto owner = fnum_player();
    auto& player = *owner;
    // A bare H.264 stream has no container to give its frames timestamps, unlike the MP4 in the
    // other tests. OUT at frame 10 leaves frames 0 to 9.
    player.play(media("fnum.h264"), context, frame_time(10, 0, 25));
    auto shown = play_through(player, context, frame_time(10, 0, 25));
    ASSERT_FALSE(shown.empty()) << "no picture from the raw stream";
    EXPECT_EQ(shown.front().number, 0);
    EXPECT_EQ(shown.back().number, 9);
}

TEST(Playback, StepsOneFrameForwardAndBack) {
    auto context = fake_context();
    auto owner = fnum_player();
    auto& player = *owner;
    auto clip = media("fnum.mp4");
    player.park(frame_time(130, 0, 25));
    player.play(clip, context, 10);
    ASSERT_TRUE(eventually([&] {
        player.poll(context);
        return player.shown_texture != nullptr;
    }));
    player.pause();
    EXPECT_EQ(frame_number(shown_image(player.shown_texture)), 130);

    for (int expected : {131, 132}) {
        auto answer = StepOutcome::NotReady;
        // NotReady only means the decode has not delivered yet, so the step is repeated. Any other
        // answer ends the wait, and the next line then rejects NothingToStep.
        ASSERT_TRUE(eventually([&] { return (answer = player.step_on(context)) != StepOutcome::NotReady; }));
        ASSERT_EQ(answer, StepOutcome::Shown);
        EXPECT_EQ(frame_number(shown_image(player.shown_texture)), expected);
        EXPECT_EQ(frame_index_at(player.position, 0, 25), expected);
    }

    // A step back parks on the previous frame, whose decode shows it first.
    player.park(frame_time(frame_index_at(player.position, 0, 25) - 1, 0, 25));
    EXPECT_EQ(player.state, PlayState::Paused);
    player.play(clip, context, 10);
    ASSERT_TRUE(eventually([&] {
        player.poll(context);
        // Picture 132 may still be on show after the park, so a texture that isn't null proves
        // nothing. The shown time must equal the parked position and the clock must run before the
        // picture is taken as 131.
        return player.shown_time && *player.shown_time == player.position && inside(player).clock;
    }));
    player.pause();
    EXPECT_EQ(frame_number(shown_image(player.shown_texture)), 131);
}

TEST(Playback, StoppingOrDroppingThePlayerEndsEveryChild) {
    auto context = fake_context();
    auto capture = std::make_shared<Capture>();
    for (bool drop : {false, true}) {
        SCOPED_TRACE(drop ? "dropped" : "stopped");
        auto player = std::make_unique<::player::VideoPlayer>();
        player->open_audio_output = thread_output(capture);
        player->load(160, 90, 4, 25, 0);
        player->set_enabled_audio_streams({0, 1}, media("tones.mkv"));
        player->play(media("tones.mkv"), context, 4);
        ASSERT_TRUE(eventually([&] {
            player->poll(context);
            return player->shown_texture != nullptr;
        }));
        // One process decodes the video and a single other one decodes both audio streams.
        EXPECT_EQ(child_pids().size(), 2u);
        if (drop)
            player.reset();
        else
            player->stop_playback();
        EXPECT_TRUE(eventually([] { return child_pids().empty(); }));
    }
}

TEST(Playback, MetersFollowTheTracksAndFreezeOnPause) {
    auto context = fake_context();
    auto capture = std::make_shared<Capture>();
    player::VideoPlayer player;
    player.open_audio_output = thread_output(capture);
    player.load(160, 90, 4, 25, 0);
    player.set_track_gains({{0, 1.0f}, {1, 0.0f}});
    player.set_enabled_audio_streams({0, 1}, media("tones.mkv"));
    EXPECT_FALSE(inside(player).audio_child) << "choosing streams while idle starts nothing";
    player.play(media("tones.mkv"), context, 4);
    ASSERT_TRUE(eventually([&] {
        player.poll(context);
        auto level = player.track_level(0);
        return level && *level > -20;
    }));
    // A sine with a peak of 0.5 has an RMS of 0.5 / sqrt(2), or about 0.354, which is about -9.03
    // dB. Track 1 has a gain of 0, and the logarithm of silence is minus infinity, so the meters
    // read after the gain.
    EXPECT_NEAR(*player.track_level(0), 20 * std::log10(0.5 / std::sqrt(2.0)), 0.2);
    EXPECT_EQ(*player.track_level(1), -std::numeric_limits<float>::infinity());
    EXPECT_FALSE(player.track_level(2)) << "not an enabled stream";
    player.pause();
    EXPECT_FALSE(inside(player).audio_child);
    EXPECT_NEAR(*player.track_level(0), 20 * std::log10(0.5 / std::sqrt(2.0)), 0.2) << "frozen";
    // Pausing keeps the last levels on show though the audio decode is gone; moving to another
    // position clears them.
    player.park(1);
    EXPECT_FALSE(player.track_level(0));
}

TEST(Playback, WithoutAnAudioDeviceThePicturePlaysOnAndTheReasonIsKept) {
    auto context = fake_context();
    auto capture = std::make_shared<Capture>();
    int attempts = 0;
    player::VideoPlayer player;
    player.open_audio_output = [&]() -> Result<std::unique_ptr<ports::AudioOutput>, std::string> {
        ++attempts;
        return Err(std::string("No audio device here."));
    };
    player.load(160, 90, 4, 25, 0);
    player.set_enabled_audio_streams({0, 1}, media("tones.mkv"));
    player.play(media("tones.mkv"), context, 4);
    ASSERT_TRUE(eventually([&] {
        player.poll(context);
        return inside(player).clock.has_value();
    })) << "the picture plays without sound";
    EXPECT_EQ(player.state, PlayState::Playing);
    EXPECT_FALSE(inside(player).audio_child) << "no decode for a device that is not there";
    EXPECT_FALSE(player.track_level(0));
    EXPECT_EQ(player.audio_failure, "No audio device here.");

    // The next start tries again; once a device opens the reason is gone.
    player.pause();
    player.open_audio_output = thread_output(capture);
    player.play(media("tones.mkv"), context, 4);
    // The opener that fails was called once during the whole first run, so polling does not retry
    // it. The second `play` uses the new opener, which doesn't count here.
    EXPECT_EQ(attempts, 1);
    EXPECT_TRUE(inside(player).audio_child);
    EXPECT_FALSE(player.audio_failure);
    ASSERT_TRUE(eventually([&] {
        player.poll(context);
        auto level = player.track_level(1);
        return level && *level > -20;
    }));
}

}  // namespace
