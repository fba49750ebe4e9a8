/*
 * Exercises frame decoding from the ffmpeg command line up to the worker pool. Commands are
 * compared argument by argument, then real decodes run on clips whose pictures carry their own
 * frame number, so that a wrong seek shows up as a wrong number. Where a test needs short output,
 * a hang or a failure, a fake tool scripted through FAKE_TOOL_STEPS takes ffmpeg's place. Runs and
 * the pool send their tiles through a channel, and a tile without bytes marks a frame that could
 * not be had. The last test covers the bounded channel by itself.
 */
#include <atomic>
#include <cmath>
#include <thread>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "children.hpp"
#include "engine/preview/frame_numbers.hpp"
#include "frame_number.hpp"
#include "test_support.hpp"
#include "engine/preview/grab.hpp"
#include "engine/preview/thumbs_pool.hpp"

namespace {

using namespace std::chrono_literals;
using testing::ElementsAre;
using testing::ElementsAreArray;
using testing_support::media;
using testing_support::frame_number;
using testing_support::real_tool;
using testing_support::ScopedEnv;
using testing_support::tool;
namespace fs = std::filesystem;

constexpr std::uint32_t W = 160, H = 90;

const std::atomic<bool> not_cancelled{false};

fs::path ffmpeg() { return real_tool("ffmpeg"); }

// The three grabs differ in seek, accuracy and priority. Only the fast foreground one asks for
// slice threads: frame threads delay the first picture by about a frame for each thread, which is
// wasted time when a single picture is wanted.
TEST(GrabCommand, ArgumentsOfASingleGrab) {
    auto fast_fg = grab::grab_command("/bin/ffmpeg", "/m/a.mp4", 5.05, 160, 90, false, false, grab::rgba);
    EXPECT_THAT(fast_fg.args, ElementsAreArray<std::string>({"-thread_type", "slice", "-ss", "00:00:05.050",
                                                             "-noaccurate_seek", "-i", "/m/a.mp4", "-map", "0:V:0",
                                                             "-frames:v", "1", "-vf",
                                                             "setpts=PTS-STARTPTS,scale=160:90", "-pix_fmt", "rgba",
                                                             "-f", "rawvideo", "-"}));
    EXPECT_EQ(fast_fg.creation_flags, platform::CREATE_NO_WINDOW);
    EXPECT_EQ(fast_fg.stdin_mode, platform::Stdio::Null);
    EXPECT_EQ(fast_fg.stdout_mode, platform::Stdio::Pipe);
    EXPECT_EQ(fast_fg.stderr_mode, platform::Stdio::Null);

    // A negative time counts as 0 and so drops the -ss pair. Accurate seeking is ffmpeg's default,
    // so this mode is marked only by the missing -noaccurate_seek.
    auto exact_fg = grab::grab_command("/bin/ffmpeg", "/m/a.mp4", -2, 8, 6, true, false, grab::gray);
    // No seek at all at time 0: a raw H.264 stream gives no frame after "-ss 0".
    EXPECT_THAT(exact_fg.args, ElementsAreArray<std::string>({"-i", "/m/a.mp4", "-map",
                                                              "0:V:0", "-frames:v", "1", "-vf",
                                                              "setpts=PTS-STARTPTS,scale=8:6", "-pix_fmt", "gray",
                                                              "-f", "rawvideo", "-"}));

    // NaN counts as 0 as well. A background grab is held to one decoder thread and one filter
    // thread on top of its lower priority.
    auto fast_bg = grab::grab_command("/bin/ffmpeg", "/m/a.mp4", NAN, 8, 6, false, true, grab::rgba);
    EXPECT_THAT(fast_bg.args, ElementsAreArray<std::string>({"-threads", "1", "-filter_threads", "1",
                                                             "-noaccurate_seek", "-i", "/m/a.mp4",
                                                             "-map", "0:V:0", "-frames:v", "1", "-vf",
                                                             "setpts=PTS-STARTPTS,scale=8:6", "-pix_fmt", "rgba",
                                                             "-f", "rawvideo", "-"}));
    EXPECT_EQ(fast_bg.creation_flags, platform::CREATE_NO_WINDOW | platform::BELOW_NORMAL_PRIORITY_CLASS);
}

TEST(GrabCommand, ArgumentsOfRuns) {
    // Four tiles share three distinct offsets, hence -frames:v 3. The time read reaches three
    // frames past the last offset: (9 + 3) / 25 = 0.48 s. The second setpts closes the gaps that
    // select leaves in the timestamps, which a constant output rate would otherwise fill with
    // repeated frames.
    thumbs::Job job{{{{1, 5}, 0}, {{2, 5}, 0}, {{3, 5}, 5}, {{4, 5}, 9}}, 2.5, true};
    auto run = thumbs::run_command("/bin/ffmpeg", "/m/a.mp4", job, 142, 80, 25);
    EXPECT_THAT(run.args, ElementsAreArray<std::string>(
                              {"-threads", "1", "-filter_threads", "1", "-ss", "00:00:02.500", "-t", "00:00:00.480",
                               "-i", "/m/a.mp4", "-map", "0:V:0", "-frames:v", "3", "-vf",
                               "setpts=PTS-STARTPTS,fps=25,select='eq(n,0)+eq(n,5)+eq(n,9)',scale=142:80,"
                               "setpts=N/FRAME_RATE/TB",
                               "-r", "25", "-pix_fmt", "rgba", "-f", "rawvideo", "-"}));
    EXPECT_EQ(run.creation_flags, platform::CREATE_NO_WINDOW | platform::BELOW_NORMAL_PRIORITY_CLASS);

    // At 0.5 fps the frame at offset 2 starts at 4 s, so reading 5 s still reaches it. Without the
    // -ss pair the later arguments stand two places earlier than in the run above, and the fixed
    // indexes below count on that.
    thumbs::Job slow{{{{1, 5}, 0}, {{2, 5}, 2}}, 0, true};
    auto slideshow = thumbs::run_command("/bin/ffmpeg", "/m/a.mp4", slow, 8, 8, 0.5);
    EXPECT_EQ(slideshow.args[4], "-t") << "no seek for a run from time 0";
    EXPECT_EQ(slideshow.args[5], "00:00:05.000");  // (2 + 3) / max(0.5, 1)
    EXPECT_EQ(slideshow.args[13], "setpts=PTS-STARTPTS,fps=0.5,select='eq(n,0)+eq(n,2)',scale=8:8,setpts=N/FRAME_RATE/TB");
    EXPECT_EQ(slideshow.args[15], "0.5");

    // The rate is written as a fraction, the frame count times 1000 over the span in milliseconds,
    // so nothing is lost to a rounded decimal: 12 frames in 30 s give 12000/30000, or 0.4 fps.
    auto luma = grab::luma_run_command("/bin/ffmpeg", "/m/a.mp4", 1.5, 30, 12, 320, 240, 3);
    EXPECT_THAT(luma.args, ElementsAreArray<std::string>({"-threads", "3", "-ss", "00:00:01.500", "-t",
                                                          "00:00:30.000", "-i", "/m/a.mp4", "-map", "0:V:0",
                                                          "-frames:v", "12", "-vf",
                                                          "setpts=PTS-STARTPTS,fps=12000/30000,scale=320:240",
                                                          "-pix_fmt", "gray", "-f", "rawvideo", "-"}));
    // An empty span counts as 1 ms, which keeps a zero out of the denominator. A thread count of 0
    // becomes 1, because ffmpeg would read 0 as leave to choose the number itself.
    auto empty_span = grab::luma_run_command("/bin/ffmpeg", "/m/a.mp4", 0, 0, 12, 8, 8, 0);
    EXPECT_EQ(empty_span.args[1], "1");
    EXPECT_EQ(empty_span.args[2], "-t") << "no seek for a run from time 0";
    EXPECT_EQ(empty_span.args[11], "setpts=PTS-STARTPTS,fps=12000/1,scale=8:8");
}

// Accurate grabs give exactly the frame frame_index_at names; fast grabs the
// keyframe at or before it (keyframes every 50 frames).
TEST(Grab, FrameNumberedClip) {
    struct Case {
        const char* file;
        double start;
    };
    for (auto c : {Case{"fnum.mp4", 0.0}, Case{"offset.mkv", 0.5}}) {
        for (std::int64_t n : {0, 1, 25, 49, 50, 51, 100, 127, 199, 249}) {
            double t = frame_time(n, c.start, 25);
            ASSERT_EQ(frame_index_at(t, c.start, 25), n);
            {
                // Format and priority change with n, so both accurate and fast grabs meet both
                // pixel layouts and both priorities without a decode for every mix. Neither may
                // change which frame comes out.
                auto format = n % 3 == 0 ? grab::rgba : grab::gray;
                auto exact = grab::grab(ffmpeg(), media(c.file), t, W, H, true, n % 2 == 0, format, not_cancelled);
                ASSERT_TRUE(exact) << c.file << " " << n;
                EXPECT_EQ(frame_number(*exact, W, H, format.bytes_per_pixel), n) << c.file << " accurate " << t;
                auto fast = grab::grab(ffmpeg(), media(c.file), t, W, H, false, n % 2 != 0, format, not_cancelled);
                ASSERT_TRUE(fast) << c.file << " " << n;
                int keyframe = frame_number(*fast, W, H, format.bytes_per_pixel);
                EXPECT_EQ(keyframe % 50, 0) << c.file << " fast " << t;
                EXPECT_LE(keyframe, n) << c.file << " fast " << t;
                // in mp4: the last keyframe that starts at or before the time
                if (c.start == 0) {
                    // The expected keyframe is worked out from t and not from n, because t lies
                    // 1.5 ms before the frame. For n = 50, t is 1.9985 and t * 25 is 49.96, which
                    // gives keyframe 0 although frame 50 is a keyframe itself; n = 51 gives 50.
                    EXPECT_EQ(keyframe, int(std::floor(t * 25)) / 50 * 50) << c.file << " fast " << t;
                }
            }
        }
    }
    // Mid-frame times and a time before the video starts.
    auto between = grab::grab_luma(ffmpeg(), media("fnum.mp4"), 5.05, W, H, true, true, not_cancelled);
    ASSERT_TRUE(between);
    // 5.05 s is 126.25 frames in, and the next frame to start is 127.
    EXPECT_EQ(frame_number(*between, W, H, 1), 127);
    auto early = grab::grab_luma(ffmpeg(), media("offset.mkv"), 0.2, W, H, true, true, not_cancelled);
    ASSERT_TRUE(early);
    EXPECT_EQ(frame_number(*early, W, H, 1), 0);
}

TEST(Grab, ScaledFrameKeepsItsNumber) {
    auto small = grab::grab_frame(ffmpeg(), media("fnum.mp4"), frame_time(173, 0, 25), 142, 80, true, true,
                                    not_cancelled);
    ASSERT_TRUE(small);
    EXPECT_EQ(small->size(), 142u * 80 * 4);
    // The number is read with the scaled width, so rows of a wrong length would garble it even if
    // the total size were right.
    EXPECT_EQ(frame_number(*small, 142, 80, 4), 173);
}

TEST(Grab, PastTheLastFrameGivesNothing) {
    // ffmpeg ends with success and no bytes between the last frame's start and the duration.
    EXPECT_FALSE(grab::grab_frame(ffmpeg(), media("fnum.mp4"), 9.999, W, H, true, true, not_cancelled));
}

TEST(Grab, RotatedSourceComesOutInDisplayOrientation) {
    auto upright = grab::grab_luma(ffmpeg(), media("plain.mp4"), 1, 320, 240, true, true, not_cancelled);
    auto turned = grab::grab_luma(ffmpeg(), media("rotated.mp4"), 1, 240, 320, true, true, not_cancelled);
    ASSERT_TRUE(upright);
    ASSERT_TRUE(turned);
    // The display matrix turns the coded picture a quarter turn: pixel (x, y)
    // of the coded picture lands at (239 - y, x) or at (y, 319 - x).
    double clockwise = 0, anticlockwise = 0;
    for (std::uint32_t y = 0; y < 240; ++y)
        for (std::uint32_t x = 0; x < 320; ++x) {
            int v = (*upright)[y * 320 + x];
            clockwise += std::abs(v - (*turned)[x * 240 + (239 - y)]);
            anticlockwise += std::abs(v - (*turned)[(319 - x) * 240 + y]);
        }
    // Mean difference per pixel, in grey levels. Whichever quarter turn fits better is taken as
    // the match, and the limit of 3 leaves room for coding loss. The other turn must differ by
    // more than 20, which shows that the picture is uneven enough for a match to mean something.
    double best = std::min(clockwise, anticlockwise) / (320 * 240);
    double other = std::max(clockwise, anticlockwise) / (320 * 240);
    EXPECT_LT(best, 3.0);
    EXPECT_GT(other, 20.0);
}

TEST(Grab, OnlyTheExactByteCountIsAccepted) {
    const std::uint32_t w = 160, h = 90;  // 57,600 RGBA bytes
    struct Case {
        const char* steps;
        bool accepted;
    };
    // The byte count decides, not the exit code: a whole frame followed by exit 1 is kept, while a
    // clean exit without output is refused. One byte too few or too many is refused as well, since
    // the picture would be cut off or not have the size that was asked for.
    for (auto c : {Case{"outn:57600", true}, Case{"outn:57599", false}, Case{"outn:57601", false},
                   Case{"outn:57600|exit:1", true}, Case{"exit:0", false}, Case{"outn:4000000", false}}) {
        ScopedEnv steps("FAKE_TOOL_STEPS", c.steps);
        auto got = grab::grab(tool("fake_tool"), "/m/a.mp4", 1, w, h, true, true, grab::rgba, not_cancelled);
        EXPECT_EQ(got.has_value(), c.accepted) << c.steps;
        if (got) {
            EXPECT_EQ(got->size(), 57600u);
        }
    }
    // A program that cannot be started gives the same empty result as a failed decode, not an
    // exception.
    EXPECT_FALSE(grab::grab(fs::path("/nonexistent/ffmpeg"), "/m/a.mp4", 1, w, h, true, true, grab::rgba,
                              not_cancelled));
}

// The tool writes 100 of the 57,600 bytes and then stalls, so only the 200 ms limit can end the
// grab. No child may be left by the time the call returns.
TEST(Grab, HangingDecodeIsKilledAtItsLimit) {
    ScopedEnv steps("FAKE_TOOL_STEPS", "outn:100|hang");
    auto got = grab::grab(tool("fake_tool"), "/m/a.mp4", 1, 160, 90, true, true, grab::rgba, not_cancelled, 200ms);
    EXPECT_FALSE(got);
    EXPECT_TRUE(preview_testing::child_pids().empty());
}

TEST(Grab, CancelKillsTheDecode) {
    ScopedEnv steps("FAKE_TOOL_STEPS", "hang");
    std::atomic<bool> cancel{false};
    std::thread canceller([&] {
        // Waiting for the child to exist makes the cancel land in the middle of a decode instead
        // of before it starts.
        preview_testing::eventually([] { return !preview_testing::child_pids().empty(); });
        cancel = true;
    });
    auto got = grab::grab(tool("fake_tool"), "/m/a.mp4", 1, 160, 90, true, true, grab::rgba, cancel);
    // Join before any check that could leave the test: destroying a thread that is still joinable
    // ends the whole program. The checks before a join are therefore EXPECT and not ASSERT, here
    // and in the run test that stops midway.
    canceller.join();
    EXPECT_FALSE(got);
    EXPECT_TRUE(preview_testing::child_pids().empty());
}

// Collects what a run sends.
struct RunResults {
    std::vector<std::pair<thumbs::TileKey, int>> tiles;  // frame number, -1 for a failed tile
};

// Takes what is already queued and stops at the first empty receive without waiting, so call it
// only after the run has returned. Tiles keep the order in which they were sent.
RunResults collect(channel::Receiver<thumbs::TileResult>& receiver, std::uint32_t w, std::uint32_t h) {
    RunResults out;
    while (true) {
        auto got = receiver.try_recv();
        if (!got.has_value()) break;
        auto& [key, bytes] = *got.value;
        out.tiles.emplace_back(key, bytes ? frame_number(*bytes, w, h, 4) : -1);
    }
    return out;
}

TEST(GrabRun, DecodesEveryOffsetOnceAndCopiesSharedFrames) {
    thumbs::PoolShared shared;
    auto [sender, receiver] = channel::make<thumbs::TileResult>();
    testing_support::FakeContext context;
    // Offsets count frames from the start of the run, here frame 100, so offset 5 is frame 105.
    // The two tiles at offset 0 must both get frame 100 from a single decoded picture.
    thumbs::Job job{{{{10, 6}, 0}, {{11, 6}, 0}, {{12, 6}, 5}, {{13, 6}, 9}}, frame_time(100, 0, 25), true};
    EXPECT_TRUE(thumbs::grab_run(ffmpeg(), media("fnum.mp4"), job, W, H, 25, shared, sender, context));
    auto got = collect(receiver, W, H);
    using Tile = std::pair<thumbs::TileKey, int>;
    EXPECT_THAT(got.tiles, ElementsAre(Tile{{10, 6}, 100}, Tile{{11, 6}, 100}, Tile{{12, 6}, 105}, Tile{{13, 6}, 109}));
    // Four repaints for three decoded frames: the count follows the tiles sent, shared ones
    // included.
    EXPECT_EQ(context.delayed_repaints.load(), 4);
}

TEST(GrabRun, MissingFramesAreReportedAsFailed) {
    thumbs::PoolShared shared;
    auto [sender, receiver] = channel::make<thumbs::TileResult>();
    testing_support::FakeContext context;
    // Two whole 4x2 RGBA frames and a partial third.
    ScopedEnv steps("FAKE_TOOL_STEPS", "outn:64|outn:10");
    // A 4x2 RGBA frame takes 32 bytes, so the 74 bytes fill offsets 0 and 4 and leave 10 over.
    // Both tiles at offset 8 must still be reported, or whoever waits for them would never learn
    // that they failed.
    thumbs::Job job{{{{1, 3}, 0}, {{2, 3}, 4}, {{3, 3}, 8}, {{4, 3}, 8}}, 0, true};
    // The result is true even though tiles failed; false is what a run stopped from outside
    // returns, as the next test shows.
    EXPECT_TRUE(thumbs::grab_run(tool("fake_tool"), "/m/a.mp4", job, 4, 2, 25, shared, sender, context));
    std::vector<std::pair<thumbs::TileKey, bool>> tiles;
    while (true) {
        auto r = receiver.try_recv();
        if (!r.has_value()) break;
        tiles.emplace_back(r.value->first, r.value->second.has_value());
    }
    using Tile = std::pair<thumbs::TileKey, bool>;
    EXPECT_THAT(tiles, ElementsAre(Tile{{1, 3}, true}, Tile{{2, 3}, true}, Tile{{3, 3}, false}, Tile{{4, 3}, false}));
}

TEST(GrabRun, StopMidRunKillsTheDecodeAndSendsNothing) {
    thumbs::PoolShared shared;
    auto [sender, receiver] = channel::make<thumbs::TileResult>();
    testing_support::FakeContext context;
    ScopedEnv steps("FAKE_TOOL_STEPS", "hang");
    std::thread stopper([&] {
        preview_testing::eventually([] { return !preview_testing::child_pids().empty(); });
        shared.stop = true;
    });
    thumbs::Job job{{{{1, 3}, 0}, {{2, 3}, 4}}, 0, true};
    EXPECT_FALSE(thumbs::grab_run(tool("fake_tool"), "/m/a.mp4", job, 4, 2, 25, shared, sender, context));
    stopper.join();
    // Empty and not closed, because the sender is still alive here: the stopped run reported no
    // tile at all, not even a failed one.
    EXPECT_EQ(receiver.try_recv().state, channel::RecvState::Empty);
    EXPECT_TRUE(preview_testing::child_pids().empty());
}

TEST(GrabRun, HangingRunIsKilledAfterTheLimitWithoutAFrame) {
    thumbs::PoolShared shared;
    auto [sender, receiver] = channel::make<thumbs::TileResult>();
    testing_support::FakeContext context;
    ScopedEnv steps("FAKE_TOOL_STEPS", "outn:32|hang");
    // The tool delivers the 32 bytes of the first frame and then stalls. The tile already decoded
    // is kept, the one still due is reported as failed, and the run counts as finished, not
    // stopped.
    thumbs::Job job{{{{1, 3}, 0}, {{2, 3}, 4}}, 0, true};
    EXPECT_TRUE(thumbs::grab_run(tool("fake_tool"), "/m/a.mp4", job, 4, 2, 25, shared, sender, context, 200ms));
    auto first = receiver.try_recv();
    auto second = receiver.try_recv();
    ASSERT_TRUE(first.has_value() && second.has_value());
    EXPECT_TRUE(first.value->second.has_value());
    EXPECT_FALSE(second.value->second.has_value());
}

TEST(GrabLumaRun, SpreadsFramesOverTheSpan) {
    std::vector<int> numbers;
    auto count = grab::grab_luma_run(ffmpeg(), media("fnum.mp4"), 2, 6, 12, W, H, 3, not_cancelled,
                                       [&](const grab::Bytes& frame) {
                                           // A failed ASSERT leaves only this callback and not the
                                           // test, which is why the number of frames is checked
                                           // again after the run.
                                           ASSERT_EQ(frame.size(), W * H);
                                           numbers.push_back(frame_number(frame, W, H, 1));
                                       });
    EXPECT_EQ(count, 12u);
    ASSERT_EQ(numbers.size(), 12u);
    // One frame from each half second from 2 s on.
    for (std::size_t k = 0; k < numbers.size(); ++k) {
        // 12 frames over 6 s are 0.5 s apart, or 12.5 frames at 25 fps. Frame k = 0 must fall in
        // 50 to 62.5 and k = 11 in 187.5 to 200. A range is checked because the exact pick within
        // each half second is left to ffmpeg's fps filter.
        EXPECT_GE(numbers[k], 50 + 12.5 * k) << k;
        EXPECT_LT(numbers[k], 50 + 12.5 * (k + 1)) << k;
    }
}

TEST(GrabLumaRun, MissingProgramGivesNoFrames) {
    EXPECT_EQ(grab::grab_luma_run("/nonexistent/ffmpeg", "/m/a.mp4", 0, 1, 12, 4, 4, 1, not_cancelled,
                                    [](const grab::Bytes&) {}),
              0u);
}

// A quarter of the hardware threads, rounded down and kept within 2 to 4: 11 gives 2, 12 gives 3,
// and 32 would give 8 but stops at 4. An input of 0, which the standard library reports when the
// number is unknown, still gives two workers.
TEST(Pool, WorkerCount) {
    struct Case {
        unsigned parallelism, workers;
    };
    for (auto c : {Case{0, 2}, Case{1, 2}, Case{8, 2}, Case{11, 2}, Case{12, 3}, Case{15, 3}, Case{16, 4},
                   Case{32, 4}})
        EXPECT_EQ(thumbs::worker_count(c.parallelism), c.workers) << c.parallelism;
}

TEST(Pool, WorkersDecodeQueuedJobs) {
    auto context = std::make_shared<testing_support::FakeContext>();
    auto pool = thumbs::Pool::start(ffmpeg(), media("fnum.mp4"), W, H, 25, context);
    {
        // The workers are already running and share the queue, so it is filled under the mutex.
        // They are woken once the lock is released, so that they don't wake only to wait for it.
        std::lock_guard lock(pool.shared->mutex);
        pool.shared->queue.push_back({{{{0, 0}, 0}}, frame_time(30, 0, 25), true});
        // This job is not accurate, so it yields the keyframe before its time: 5.1985 s lies in
        // frame 129, whose keyframe is 100.
        pool.shared->queue.push_back({{{{1, 0}, 0}}, frame_time(130, 0, 25), false});
        pool.shared->queue.push_back({{{{2, 0}, 0}, {{3, 0}, 25}}, frame_time(200, 0, 25), true});
        pool.shared->queue.push_back({{{{4, 0}, 0}}, 9.999, true});  // past the last frame
    }
    pool.shared->signal.notify_all();
    // Several workers finish in no fixed order, so results are gathered by tile index; the map
    // sorts them for the comparison below.
    std::map<std::uint32_t, int> frames;
    ASSERT_TRUE(preview_testing::eventually([&] {
        auto got = pool.results.try_recv();
        if (got.has_value()) {
            auto& [key, bytes] = *got.value;
            frames[key.index] = bytes ? frame_number(*bytes, W, H, 4) : -1;
        }
        return frames.size() == 5;
    }));
    EXPECT_THAT(frames, ElementsAre(std::pair<const std::uint32_t, int>{0, 30}, std::pair<const std::uint32_t, int>{1, 100},
                                    std::pair<const std::uint32_t, int>{2, 200}, std::pair<const std::uint32_t, int>{3, 225},
                                    std::pair<const std::uint32_t, int>{4, -1}));
    EXPECT_GE(context->delayed_repaints.load(), 5);
}

TEST(Pool, DroppingThePoolKillsRunningDecodes) {
    ScopedEnv steps("FAKE_TOOL_STEPS", "hang");
    auto context = std::make_shared<testing_support::FakeContext>();
    {
        auto pool = thumbs::Pool::start(tool("fake_tool"), "/m/a.mp4", 4, 4, 25, context);
        {
            std::lock_guard lock(pool.shared->mutex);
            pool.shared->queue.push_back({{{{0, 0}, 0}}, 0, true});
            pool.shared->queue.push_back({{{{1, 0}, 0}, {{2, 0}, 3}}, 0, true});
        }
        pool.shared->signal.notify_all();
        // Two live children prove that both jobs are being decoded at once, so leaving the block
        // drops the pool while both are stuck. It takes two workers, the smallest number
        // worker_count gives.
        ASSERT_TRUE(preview_testing::eventually([] { return preview_testing::child_pids().size() == 2; }));
    }
    EXPECT_TRUE(preview_testing::eventually([] { return preview_testing::child_pids().empty(); }));
    // No repaint, because decodes killed by the drop deliver no tiles.
    EXPECT_EQ(context->delayed_repaints.load(), 0);
}

// With room for one value, the 1 fills the channel and send(2) has to wait until recv takes it
// out. Then 2 fills the channel in turn, so send(3) can only end by failing once the receiver is
// gone. The counter ends at 1 + 10 = 11 only if the second send succeeded and the third failed.
TEST(BoundedChannel, SenderWaitsForRoomAndLetsGoWhenTheReceiverLeaves) {
    auto [sender, receiver] = channel::make_bounded<int>(1);
    ASSERT_TRUE(sender.send(1));
    std::atomic<int> sent{0};
    std::thread second([&, s = sender] {
        if (s.send(2)) sent = 1;
        if (!s.send(3)) sent = sent + 10;
    });
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(sent.load(), 0);  // still waiting for room
    EXPECT_EQ(*receiver.recv(), 1);
    ASSERT_TRUE(preview_testing::eventually([&] { return sent.load() == 1; }));
    { auto gone = std::move(receiver); }
    // This join would hang if a waiting sender were not released when the receiver is destroyed.
    second.join();
    EXPECT_EQ(sent.load(), 11);
}

}  // namespace
