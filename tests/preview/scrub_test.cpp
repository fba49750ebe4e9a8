// The scrub decoder: which decode it starts when, with stand-in decoders,
// and a fast scrub with the real ffmpeg.
#include "engine/preview/scrub.hpp"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>
#include <thread>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "children.hpp"
#include "engine/preview/frame_numbers.hpp"
#include "pictures.hpp"
#include "test_support.hpp"
#include "engine/preview/grab.hpp"

namespace scrub {

// The decoder's working state, which the tests watch.
struct ScrubDecoderInside {
    // The members are references, so a view made by inside() follows later changes of the decoder
    // and must not outlive it.
    explicit ScrubDecoderInside(const ScrubDecoder& d) : in_flight(d.in_flight), media(d.media), factor(d.factor) {}
    const std::optional<InFlight>& in_flight;
    const std::optional<std::filesystem::path>& media;
    const std::uint32_t& factor;
};

inline ScrubDecoderInside inside(const ScrubDecoder& d) { return ScrubDecoderInside(d); }

}  // namespace scrub

namespace {

using namespace std::chrono_literals;
using preview_testing::frame_number;
using scrub::Bytes;
using scrub::ScrubDecoder;
using testing_support::FakeContext;
using testing_support::ScopedEnv;
using testing_support::media;
using testing_support::real_tool;

TEST(BoxDownscale, MeansOfWholeBlocks) {
    // 1920 x 1080 by 7: the last 2 columns and rows are left out.
    Bytes picture(1920 * 1080 * 4, 0);
    // Only the left-over strip gets green 255: the blocks cover 274 x 7 = 1918 columns and 154 x 7
    // = 1078 rows. One such pixel in a block of 49 would add 255 / 49, about 5, to its mean, so
    // the all-zero result proves that none was read.
    for (std::size_t y = 0; y < 1080; ++y)
        for (std::size_t x = 0; x < 1920; ++x)
            if (x >= 1918 || y >= 1078) picture[(y * 1920 + x) * 4 + 1] = 255;
    auto small = scrub::box_downscale(picture, 1920, 1080, 7);
    ASSERT_EQ(small.size(), 274u * 154 * 4);
    EXPECT_EQ(std::count(small.begin(), small.end(), 0), std::ptrdiff_t(small.size()));

    struct Case {
        std::uint8_t a, b, c, d, mean;
    };
    // The means are 0.75, 0.25, 0.5, 255 and 25.25, so a half rounds up. The block of 255s sums to
    // 1020, which needs a sum wider than a byte.
    for (auto c : {Case{0, 1, 1, 1, 1}, Case{0, 0, 0, 1, 0}, Case{0, 0, 1, 1, 1}, Case{255, 255, 255, 255, 255},
                   Case{10, 20, 30, 41, 25}}) {
        // A 2 x 2 block in every channel, with a third column left out.
        Bytes block(3 * 2 * 4, 99);
        const std::uint8_t values[] = {c.a, c.b, c.c, c.d};
        // Rows are 3 pixels wide, so the 2 x 2 block is pixels 0, 1 and 3, 4. Pixels 2 and 5 keep
        // the fill of 99, which would shift the mean if the third column were counted.
        const std::size_t pixels[] = {0, 1, 3, 4};
        for (int i = 0; i < 4; ++i)
            for (int ch = 0; ch < 4; ++ch) block[pixels[i] * 4 + ch] = values[i];
        EXPECT_EQ(scrub::box_downscale(block, 3, 2, 2), Bytes(4, c.mean)) << int(c.a) << int(c.b) << int(c.c) << int(c.d);
    }

    Bytes tiny{1, 2, 3, 4, 5, 6, 7, 8};
    EXPECT_EQ(scrub::box_downscale(tiny, 2, 1, 1), tiny);
    EXPECT_EQ(scrub::box_downscale(tiny, 2, 1, 0), tiny);
    EXPECT_TRUE(scrub::box_downscale(tiny, 2, 1, 2).empty());                 // smaller than one block
    // Four by four pixels need 64 bytes and only 60 are given, so reading whole rows would run
    // past the end.
    EXPECT_TRUE(scrub::box_downscale(Bytes(60, 7), 4, 4, 2).empty());         // short of 4 x 4 pixels
}

TEST(ScrubDecoder, MediaAndReductionFactor) {
    struct Case {
        std::uint32_t width, factor;
    };
    // Every case fits width / 260 rounded down, but at least 1: 519 gives 1, 520 gives 2, and 1920
    // / 260 = 7.4 gives 7.
    for (auto c : {Case{160, 1}, Case{519, 1}, Case{520, 2}, Case{779, 2}, Case{780, 3}, Case{1920, 7},
                   Case{3840, 14}}) {
        ScrubDecoder decoder;
        decoder.set_media("/m/a.mp4", c.width, 100, 10, 25, 0);
        EXPECT_TRUE(inside(decoder).media);
        EXPECT_EQ(inside(decoder).factor, c.factor) << c.width;
    }
    ScrubDecoder decoder;
    decoder.set_media("/m/a.mp4", 0, 1080, 10, 25, 0);
    EXPECT_FALSE(inside(decoder).media);
    auto context = std::make_shared<FakeContext>();
    decoder.chase(3, std::nullopt, context);
    EXPECT_FALSE(inside(decoder).in_flight);
}

// A stand-in decoder for a 4 x 2 source: FAKE_TOOL_STEPS for exact decodes,
// FAKE_TOOL_STEPS_noaccurate_seek for fast ones.
constexpr const char* works = "outn:32";
constexpr const char* fails = "exit:1";
constexpr const char* hangs = "hang";

// Sets up a decoder whose child process is the fake tool, with separate steps for the two kinds of
// decode. A test chases a time, looks at in_flight, and calls finish() to take one result in; that
// same poll may start the follow-up decode.
struct Scrubbing {
    Scrubbing(const char* exact_steps, const char* fast_steps, double duration = 10)
        : exact_("FAKE_TOOL_STEPS", exact_steps), fast_("FAKE_TOOL_STEPS_noaccurate_seek", fast_steps) {
        decoder.set_ffmpeg_path(testing_support::tool("fake_tool").string());
        // A 4 x 2 RGBA picture is 32 bytes, the amount that the steps in works ask for. Ten
        // seconds at 25 frames a second put the start of the last frame at 9.96 s.
        decoder.set_media("/m/a.mp4", 4, 2, duration, 25, 0);
    }
    ~Scrubbing() {
        // Clearing first ends a decode that hangs. The wait keeps its process from being counted
        // by the next test, since the tests check the total number of children.
        decoder.clear();
        EXPECT_TRUE(preview_testing::eventually([] { return preview_testing::child_pids().empty(); }));
    }
    // Waits for the running decode to report, then polls once.
    void finish() {
        ASSERT_TRUE(inside(decoder).in_flight);
        // The decode announces its result through a repaint request. Comparing with the count seen
        // last time makes each call wait for a new request rather than pass on an old one.
        ASSERT_TRUE(preview_testing::eventually([&] { return context->delayed_repaints.load() > reported; }));
        reported = context->delayed_repaints.load();
        decoder.poll(context);
    }
    bool running_exact(double time) const {
        return inside(decoder).in_flight && inside(decoder).in_flight->exact && inside(decoder).in_flight->time == time;
    }
    bool running_fast(double time) const {
        return inside(decoder).in_flight && !inside(decoder).in_flight->exact && inside(decoder).in_flight->time == time;
    }

    // Declared before the decoder and so destroyed after it: the steps stay in place for as long
    // as the decoder can start a decode.
    ScopedEnv exact_, fast_;
    std::shared_ptr<FakeContext> context = std::make_shared<FakeContext>();
    ScrubDecoder decoder;
    int reported = 0;
};

TEST(ScrubDecoder, FarTargetFastThenExactThenNothing) {
    Scrubbing s(works, works);
    // Nothing is on screen and no anchor is given, so the target counts as far: a fast picture
    // first, then the exact one.
    s.decoder.chase(3.0, std::nullopt, s.context);
    EXPECT_TRUE(s.running_fast(3.0));
    // The poll in finish() stores the fast picture and at once starts the exact decode for the
    // same target.
    s.finish();
    ASSERT_TRUE(s.decoder.frame_for(3.0));
    EXPECT_FALSE(s.decoder.exact_at(3.0));
    EXPECT_TRUE(s.running_exact(3.0));
    s.finish();
    ASSERT_TRUE(s.decoder.exact_at(3.0));
    // A time belongs to the first frame at or after it: 2.97 x 25 = 74.25 gives 75, as 3.0 does,
    // while 3.05 x 25 = 76.25 gives 77.
    EXPECT_TRUE(s.decoder.exact_at(2.97));   // the same frame, 75
    EXPECT_FALSE(s.decoder.frame_for(3.05));  // frame 77
    EXPECT_FALSE(inside(s.decoder).in_flight);
    s.decoder.poll(s.context);
    EXPECT_FALSE(inside(s.decoder).in_flight);

    const auto& full = preview_testing::fake(s.decoder.current->full);
    EXPECT_EQ(full.name(), "scrub_full");
    EXPECT_EQ(std::pair(full.width(), full.height()), std::pair(4u, 2u));
    EXPECT_EQ(preview_testing::fake(s.decoder.current->small).name(), "scrub_small");

    // Near what is on screen: exact at once.
    s.decoder.chase(4.0, std::nullopt, s.context);
    // The picture held is at 3.0, one second away, and serves as the reference when no anchor is
    // passed.
    EXPECT_TRUE(s.running_exact(4.0));
}

TEST(ScrubDecoder, NearAnchorDecodesExactlyAtOnce) {
    Scrubbing s(works, works);
    // The anchor of 4.0 is one second from the target, so the fast step is skipped and one decode
    // is enough.
    s.decoder.chase(5.0, 4.0, s.context);
    EXPECT_TRUE(s.running_exact(5.0));
    s.finish();
    EXPECT_TRUE(s.decoder.exact_at(5.0));
    EXPECT_FALSE(inside(s.decoder).in_flight);
}

TEST(ScrubDecoder, ExactDecodeIsKeptForNearTargetsAndCancelledForFarOnes) {
    Scrubbing s(hangs, works, 60);
    s.decoder.chase(10.0, 10.0, s.context);
    ASSERT_TRUE(s.running_exact(10.0));
    auto cancel = inside(s.decoder).in_flight->cancel;
    // One second from the running decode is near enough to let it finish; two seconds, below, is
    // not.
    s.decoder.chase(11.0, std::nullopt, s.context);
    EXPECT_TRUE(s.running_exact(10.0));
    EXPECT_FALSE(cancel->load());
    s.decoder.chase(12.0, std::nullopt, s.context);
    // Cancelling only sets the flag. The decode stays in in_flight until a poll collects it, so
    // the next one does not start beside it.
    EXPECT_TRUE(cancel->load());
    EXPECT_TRUE(s.running_exact(10.0));  // collected by the next poll
    s.finish();
    EXPECT_FALSE(s.decoder.memo);  // a cancelled decode is no failure
    EXPECT_TRUE(s.running_fast(12.0));
}

TEST(ScrubDecoder, FastDecodeIsAwaited) {
    Scrubbing s(works, hangs);
    s.decoder.chase(3.0, std::nullopt, s.context);
    ASSERT_TRUE(s.running_fast(3.0));
    // Targets from 0 to 9.8 s pass by, near and far, and none of them may cancel or replace the
    // fast decode.
    for (int i = 0; i < 50; ++i) {
        s.decoder.chase(0.2 * i, std::nullopt, s.context);
        s.decoder.poll(s.context);
    }
    EXPECT_TRUE(s.running_fast(3.0));
    EXPECT_FALSE(inside(s.decoder).in_flight->cancel->load());
    // The process may start a little after chase() returns, hence the wait. The second count then
    // catches an extra child.
    EXPECT_TRUE(preview_testing::eventually([] { return preview_testing::child_pids().size() == 1; }));
    EXPECT_EQ(preview_testing::child_pids().size(), 1u);
    s.decoder.idle();  // a fast decode is left to finish
    EXPECT_FALSE(inside(s.decoder).in_flight->cancel->load());
}

TEST(ScrubDecoder, IdleCancelsAnExactDecode) {
    Scrubbing s(hangs, works);
    s.decoder.chase(3.0, 3.0, s.context);
    ASSERT_TRUE(s.running_exact(3.0));
    s.decoder.idle();
    EXPECT_FALSE(s.decoder.target);
    s.finish();
    EXPECT_FALSE(inside(s.decoder).in_flight);
    EXPECT_FALSE(s.decoder.memo);
    EXPECT_TRUE(preview_testing::eventually([] { return preview_testing::child_pids().empty(); }));
}

TEST(ScrubDecoder, FailedKindsAreNotRetriedForTheSameFrame) {
    enum Shown { nothing, fast, exact };
    struct Case {
        const char* fast_steps;
        const char* exact_steps;
        std::optional<double> anchor;
        std::vector<bool> decodes;  // exact or not, in order
        Shown shown;
    };
    // An anchor of 3.5 is half a second from the target 3.0 and puts the exact decode first; with
    // none, the fast one leads.
    const std::optional<double> none, near = 3.5;
    // Without a near anchor both kinds run even if the fast one fails. With one, the fast decode
    // is only a fallback after the exact one has failed. Each kind runs at most once for the
    // frame.
    for (const auto& c : std::vector<Case>{{works, works, none, {false, true}, exact},
                                           {works, fails, none, {false, true}, fast},
                                           {fails, works, none, {false, true}, exact},
                                           {fails, fails, none, {false, true}, nothing},
                                           {works, works, near, {true}, exact},
                                           {works, fails, near, {true, false}, fast},
                                           {fails, fails, near, {true, false}, nothing}}) {
        std::string name = std::string(c.fast_steps) + " / " + c.exact_steps + (c.anchor ? " near" : "");
        Scrubbing s(c.exact_steps, c.fast_steps);
        s.decoder.chase(3.0, c.anchor, s.context);
        std::vector<bool> decodes;
        for (int i = 0; i < 5 && inside(s.decoder).in_flight; ++i) {
            decodes.push_back(inside(s.decoder).in_flight->exact);
            s.finish();
        }
        EXPECT_EQ(decodes, c.decodes) << name;
        EXPECT_EQ(s.decoder.frame_for(3.0).has_value(), c.shown != nothing) << name;
        EXPECT_EQ(s.decoder.exact_at(3.0).has_value(), c.shown == exact) << name;
        bool exact_failed = std::string(c.exact_steps) == fails;
        EXPECT_EQ(s.decoder.exact_failed_at(3.0), exact_failed) << name;
        // 3.1 x 25 = 77.5 is frame 78, and the failure was noted for frame 75 alone.
        EXPECT_FALSE(s.decoder.exact_failed_at(3.1)) << name;
        // Pumping again starts nothing for this frame ...
        s.decoder.chase(2.99, c.anchor, s.context);
        // 2.99 x 25 = 74.75 is still frame 75, so what was learned for 3.0 applies.
        EXPECT_FALSE(inside(s.decoder).in_flight) << name;
        // ... but another frame is decoded.
        s.decoder.chase(3.2, c.anchor, s.context);
        EXPECT_TRUE(inside(s.decoder).in_flight) << name;
        if (exact_failed) {
            // A failure tells something about the program that ran, so a new path drops the memo.
            s.decoder.set_ffmpeg_path("/elsewhere/ffmpeg");
            EXPECT_FALSE(s.decoder.memo) << name;
        }
    }
}

TEST(ScrubDecoder, DecodeFromTheStartCountsAsExact) {
    // The fast command runs (the exact one would hang) and its picture is exact.
    Scrubbing s(hangs, works);
    // No seek is needed at 0, so the fast command already yields the right frame and in_flight is
    // marked exact. Had the exact command run, finish() would time out on it.
    s.decoder.chase(0.0, std::nullopt, s.context);
    ASSERT_TRUE(s.running_exact(0.0));
    s.finish();
    EXPECT_TRUE(s.decoder.exact_at(0.0));
    EXPECT_FALSE(inside(s.decoder).in_flight);
    s.decoder.poll(s.context);
    EXPECT_FALSE(inside(s.decoder).in_flight);
    // A millisecond in is a seek: fast first.
    Scrubbing far(works, works);
    far.decoder.chase(0.001, std::nullopt, far.context);
    EXPECT_TRUE(far.running_fast(0.001));
}

TEST(ScrubDecode, FirstFrameTakesOneDecode) {
    struct Case {
        const char* file;
        std::uint32_t width, height;
        double duration, start;
    };
    for (auto c : {Case{"fnum.mp4", 160, 90, 10, 0}, Case{"offset.mkv", 160, 90, 10.5, 0.5}}) {
        preview_testing::WrappedProgram ffmpeg(real_tool("ffmpeg"));
        auto context = std::make_shared<FakeContext>();
        ScrubDecoder decoder;
        decoder.set_ffmpeg_path(ffmpeg.path());
        decoder.set_media(media(c.file), c.width, c.height, c.duration, 25, c.start);
        decoder.chase(0, std::nullopt, context);
        ASSERT_TRUE(preview_testing::eventually(
            [&] {
                decoder.poll(context);
                return !inside(decoder).in_flight;
            },
            30s))
            << c.file;
        auto frame = decoder.exact_at(0);
        ASSERT_TRUE(frame) << c.file;
        EXPECT_EQ(frame_number(preview_testing::fake(frame->full).image()), 0) << c.file;
        EXPECT_EQ(ffmpeg.runs().size(), 1u) << c.file;
    }
}

TEST(ScrubDecoder, TargetPastTheLastFrame) {
    testing_support::TempDir dir;
    std::string steps = "record:" + (dir / "args").string() + "|outn:32";
    Scrubbing s(steps.c_str(), steps.c_str());
    s.decoder.chase(50, std::nullopt, s.context);
    ASSERT_TRUE(s.running_fast(10.0));  // clamped to the duration
    s.finish();
    ASSERT_TRUE(s.decoder.current);
    // The picture keeps the clamped target as its time, while the seek goes to the start of the
    // last frame: 10 - 1 / 25 = 9.96. No frame starts at 10.0 itself.
    EXPECT_EQ(s.decoder.current->time, 10.0);
    EXPECT_THAT(testing_support::read_file(dir / "args"), testing::HasSubstr("\n-ss\n00:00:09.960\n"));
}

TEST(ScrubDecoder, ClearKillsTheDecodeAndForgetsEverything) {
    Scrubbing s(works, hangs);
    s.decoder.chase(3.0, std::nullopt, s.context);
    ASSERT_TRUE(preview_testing::eventually([] { return preview_testing::child_pids().size() == 1; }));
    // Copied out now, because clear() empties in_flight.
    auto cancel = inside(s.decoder).in_flight->cancel;
    s.decoder.clear();
    EXPECT_TRUE(cancel->load());
    EXPECT_FALSE(inside(s.decoder).in_flight);
    EXPECT_FALSE(inside(s.decoder).media);
    EXPECT_TRUE(preview_testing::eventually([] { return preview_testing::child_pids().empty(); }));
    // A late result of the cleared decode must not become the current picture.
    s.decoder.poll(s.context);
    EXPECT_FALSE(s.decoder.current);
}

struct Source {
    const char* file;
    std::uint32_t width, height;
    double duration, fps;
    // True when the frame number can be read from the picture itself; otherwise the result is
    // compared with a direct grab.
    bool numbered;
};

TEST(ScrubDecode, QuickScrubEndsOnTheLastTargetWithOneDecodeAtATime) {
    for (auto source : {Source{"fnum.mp4", 160, 90, 10, 25, true}, Source{"long1080.mp4", 1920, 1080, 600, 30, false}}) {
        preview_testing::WrappedProgram ffmpeg(real_tool("ffmpeg"));
        auto context = std::make_shared<FakeContext>();
        ScrubDecoder decoder;
        decoder.set_ffmpeg_path(ffmpeg.path());
        decoder.set_media(media(source.file), source.width, source.height, source.duration, source.fps, 0);

        // Long jumps, with short steps between them.
        std::uint32_t seed = 12345;
        double target = 0;
        std::size_t most_children = 0;
        for (int k = 0; k < 100; ++k) {
            // The shift drops the low bits, which vary least in such a generator, and the
            // remainder maps to a time from 0 up to but not including the duration.
            seed = seed * 1103515245 + 12345;
            if (k % 4 == 3)
                target = std::fmin(target + 0.3, source.duration - 1);
            else
                target = (seed >> 8) % 100000 / 100000.0 * source.duration;
            // The distance is measured from the picture the decoder holds, once there is one.
            std::optional<double> anchor;
            if (decoder.current) anchor = decoder.current->time;
            decoder.chase(target, anchor, context);
            decoder.poll(context);
            most_children = std::max(most_children, preview_testing::child_pids().size());
            std::this_thread::sleep_for(3ms);
        }
        ASSERT_TRUE(preview_testing::eventually(
            [&] {
                // Results are taken in by polling, so the wait itself must poll.
                decoder.poll(context);
                return decoder.exact_at(target) && !inside(decoder).in_flight;
            },
            60s))
            << "hang guard";

        auto frame = decoder.exact_at(target);
        const auto& full = preview_testing::fake(frame->full).image();
        const auto& small = preview_testing::fake(frame->small).image();
        ASSERT_EQ(std::pair(full.width, full.height), std::pair(source.width, source.height));
        ASSERT_EQ(small.width, source.width / inside(decoder).factor);
        if (source.numbered) {
            EXPECT_EQ(frame_number(full), frame_index_at(target, 0, source.fps));
        } else {
            // Left at false, the flag lets the direct grab run to its end.
            const std::atomic<bool> go_on{false};
            auto direct = grab::grab_frame(real_tool("ffmpeg"), media(source.file), target, source.width,
                                             source.height, true, false, go_on);
            ASSERT_TRUE(direct);
            EXPECT_TRUE(full.rgba == *direct);
            EXPECT_TRUE(small.rgba == scrub::box_downscale(*direct, source.width, source.height, inside(decoder).factor));
        }

        auto runs = ffmpeg.runs();
        EXPECT_EQ(ffmpeg.overlaps().size(), 0u) << source.file << ": decodes ran at the same time";
        EXPECT_LE(most_children, 1u) << source.file;
        // Fewer decodes than the 100 targets show that targets overtaken during a decode are
        // skipped.
        EXPECT_LT(runs.size(), 100u) << source.file << ": stale targets were decoded";
        EXPECT_TRUE(preview_testing::eventually([] { return preview_testing::child_pids().empty(); }));
    }
}

}  // namespace
