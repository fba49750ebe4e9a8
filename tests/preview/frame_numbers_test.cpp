/*
 * Checks the arithmetic between times and frame numbers. The index lookup rounds a time to whole
 * milliseconds and then takes the first frame that starts at or after it. The time handed out for
 * a frame lies slightly before that frame's start, so that the lookup leads back to the same
 * number.
 */
#include "engine/preview/frame_numbers.hpp"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

namespace {

struct IndexCase {
    double t, start, fps;
    std::int64_t index;
};

TEST(FrameNumbers, IndexAtTime) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // At 25 fps 0.0399 s becomes 40 ms, exactly frame 1, while 41 ms is 1.025 frames and goes up
    // to 2.
    const IndexCase cases[] = {
        {0, 0, 25, 0},
        {0.04, 0, 25, 1},
        {0.0399, 0, 25, 1},
        {0.041, 0, 25, 2},
        {1.0000004, 0, 25, 25},  // whole milliseconds first
        {-3, 0, 25, 0},
        {0.2, 0.5, 25, 0},  // before the video starts
        {0.54, 0.5, 25, 1},
        {nan, 0, 25, 0},
        {inf, 0, 25, std::numeric_limits<std::int64_t>::max()},
        {5.05, 0, 25, 127},
    };
    for (const auto& c : cases)
        EXPECT_EQ(frame_index_at(c.t, c.start, c.fps), c.index) << c.t << " start " << c.start;
}

// A frame is asked for 1.5 ms before it starts: 1 / 25 - 0.0015 = 0.0385.
TEST(FrameNumbers, FrameTime) {
    EXPECT_DOUBLE_EQ(frame_time(0, 0, 25), 0.0);
    EXPECT_DOUBLE_EQ(frame_time(-5, 0.5, 25), 0.0);
    EXPECT_NEAR(frame_time(1, 0, 25), 0.0385, 1e-12);
    EXPECT_NEAR(frame_time(25, 0, 25), 0.9985, 1e-12);
    EXPECT_DOUBLE_EQ(frame_time(0, 0.5, 25), 0.0);
    EXPECT_NEAR(frame_time(1, 0.5, 25), 0.5385, 1e-12);
    EXPECT_DOUBLE_EQ(frame_time(1, 0, 1000), 0.0);  // never below 0
}

// At 480 fps frames are 2.083 ms apart. The 1.5 ms step back plus up to 0.5 ms of rounding stays
// under that, so the lookup cannot slip to the previous frame.
TEST(FrameNumbers, TimeAndIndexInvertEachOther) {
    for (double fps : {0.5, 23.976023976023978, 25.0, 29.97002997002997, 60.0, 120.0, 480.0})
        for (double start : {0.0, 0.5, 0.023})
            for (std::int64_t n = 0; n < 2000; n += 7)
                ASSERT_EQ(frame_index_at(frame_time(n, start, fps), start, fps), n) << fps << " " << start;
}

TEST(FrameNumbers, LastFrameTime) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        double duration, fps, last;
    };
    // Down to whole milliseconds, so that a time written in ms stays inside
    // the last frame: 4 s at 30 fps ends with a frame from 3.96667 s.
    for (auto c : {Case{10, 25, 9.96}, Case{10, 0.5, 8}, Case{0.01, 25, 0}, Case{10, 0, 10}, Case{10, nan, 10},
                   Case{nan, 25, 0}, Case{4, 30, 3.966}, Case{3.003, 30000.0 / 1001.0, 2.969}, Case{2.5, 60, 2.483}})
        EXPECT_DOUBLE_EQ(last_frame_time(c.duration, c.fps), c.last) << c.duration << " at " << c.fps;
}

}  // namespace
