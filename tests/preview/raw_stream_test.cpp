// A raw H.264 stream has no container to seek in: ffmpeg writes no frame at
// all after "-ss 00:00:00.000" before such an input. Every decode from the
// start must still show its first frames.
#include <atomic>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "children.hpp"
#include "engine/preview/frame_numbers.hpp"
#include "engine/preview/grab.hpp"
#include "engine/preview/scrub.hpp"
#include "engine/preview/thumbs_pool.hpp"
#include "frame_number.hpp"
#include "pictures.hpp"
#include "test_support.hpp"

namespace {

using testing::ElementsAre;
using testing_support::frame_number;
using testing_support::media;
using testing_support::real_tool;

constexpr std::uint32_t W = 160, H = 90;
const std::atomic<bool> not_cancelled{false};

TEST(RawStream, SingleGrabsAtTimeZeroShowTheFirstFrame) {
    struct Case {
        bool accurate, background;
        grab::PixelFormat format;
    };
    // The cases cover all four mixes of accuracy and priority, since each builds its arguments
    // differently and none of them may put a seek before the input.
    for (auto c : {Case{true, false, grab::rgba}, Case{false, false, grab::rgba}, Case{true, true, grab::gray},
                   Case{false, true, grab::gray}}) {
        SCOPED_TRACE(testing::Message() << "accurate " << c.accurate << " background " << c.background);
        auto got = grab::grab(real_tool("ffmpeg"), media("fnum.h264"), 0, W, H, c.accurate, c.background, c.format,
                              not_cancelled);
        ASSERT_TRUE(got);
        EXPECT_EQ(frame_number(*got, W, H, c.format.bytes_per_pixel), 0);
    }
}

TEST(RawStream, ThumbnailAndLumaRunsFromTimeZeroDecodeTheirFrames) {
    thumbs::PoolShared shared;
    auto [sender, receiver] = channel::make<thumbs::TileResult>();
    testing_support::FakeContext context;
    // The run starts at time 0, so the offsets are the frame numbers themselves and the tiles must
    // show 0 and 7.
    thumbs::Job job{{{{0, 6}, 0}, {{1, 6}, 7}}, 0, true};
    EXPECT_TRUE(thumbs::grab_run(real_tool("ffmpeg"), media("fnum.h264"), job, W, H, 25, shared, sender, context));
    std::vector<int> tiles;
    while (true) {
        auto got = receiver.try_recv();
        if (!got.has_value()) break;
        tiles.push_back(got.value->second ? frame_number(*got.value->second, W, H, 4) : -1);
    }
    EXPECT_THAT(tiles, ElementsAre(0, 7));

    std::vector<int> numbers;
    auto count = grab::grab_luma_run(real_tool("ffmpeg"), media("fnum.h264"), 0, 2, 4, W, H, 1, not_cancelled,
                                     [&](const grab::Bytes& frame) { numbers.push_back(frame_number(frame, W, H, 1)); });
    EXPECT_EQ(count, 4u);
    ASSERT_EQ(numbers.size(), 4u);
    // Four frames over 2 s at 25 fps are 12.5 frames apart, so the last, k = 3, must lie from 37.5
    // up to but not including 50.
    for (std::size_t k = 0; k < numbers.size(); ++k) {  // one frame from each half second
        EXPECT_GE(numbers[k], 12.5 * k) << k;
        EXPECT_LT(numbers[k], 12.5 * (k + 1)) << k;
    }
}

// Takes the same start of the stream through the scrub decoder, which works in the background:
// chase asks for the frame, and poll must be called repeatedly before its result can be seen.
TEST(RawStream, ScrubbingToTheStartShowsTheFirstFrame) {
    auto context = std::make_shared<testing_support::FakeContext>();
    scrub::ScrubDecoder decoder;
    decoder.set_media(media("fnum.h264"), W, H, 10, 25, 0);
    decoder.chase(0, 0.0, context);
    ASSERT_TRUE(preview_testing::eventually([&] {
        decoder.poll(context);
        // Either outcome ends the wait, so a failed decode is reported at once by the check on the
        // frame below instead of running into the time limit.
        return decoder.exact_at(0) || decoder.exact_failed_at(0);
    }))
        << "hang guard";
    auto frame = decoder.exact_at(0);
    ASSERT_TRUE(frame) << "the exact decode failed";
    // The decoder hands out a texture and not bytes, so the number is read from the image that the
    // fake texture keeps.
    EXPECT_EQ(frame_number(preview_testing::fake(frame->full).image()), 0);
}

}  // namespace
