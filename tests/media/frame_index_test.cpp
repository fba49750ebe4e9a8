#include "engine/media/frame_index.hpp"

#include <gtest/gtest.h>

namespace {

TEST(FrameIndex, FormatsThatSeekByKeyFrame) {
    struct Case {
        const char* format;
        bool seeks;
    };
    for (const Case& c : {Case{"mov,mp4,m4a,3gp,3g2,mj2", true}, Case{"matroska,webm", true}, Case{"avi", true},
                          Case{"mpegts", false}, Case{"mpeg", false}, Case{"h264", false}, Case{"hevc", false},
                          Case{"mpegvideo", false}, Case{"", true}})
        EXPECT_EQ(media::seeks_by_key_frame(c.format), c.seeks) << c.format;
}

TEST(FrameIndex, ReadsPacketsInPresentationOrderFromTheContainerStart) {
    // Decode order with B-frames, blank lines between packets, a packet with
    // only a decode time, and one with neither.
    const char* csv =
        "1.400000,1.320000,K_,\n\n1.560000,1.360000,__,\n\n1.480000,1.400000,__,\n\n"
        "N/A,1.640000,__,\n\nN/A,N/A,__,\n\n1.720000,1.720000,K_,\n";
    media::FrameTimes times = media::read_frame_times(csv, 1.4);
    ASSERT_EQ(times.frames.size(), 5u);
    EXPECT_NEAR(times.frames[0], 0.0, 1e-9);
    EXPECT_NEAR(times.frames[1], 0.08, 1e-9);
    EXPECT_NEAR(times.frames[2], 0.16, 1e-9);
    EXPECT_NEAR(times.frames[3], 0.24, 1e-9);
    ASSERT_EQ(times.keys.size(), 2u);
    EXPECT_NEAR(times.keys[1], 0.32, 1e-9);
}

TEST(FrameIndex, KeyFramesWithoutPresentationTimesAndRawStreams) {
    // MPEG-PS: key frames after the first lack a presentation time; they
    // are shown the largest reorder delay after they are decoded.
    media::FrameTimes ps = media::read_frame_times("0.54,0.50,K_\nN/A,0.54,__\n0.58,0.58,__\nN/A,0.90,K_\n"
                                                   "0.66,0.62,__\n",
                                                   0.54);
    ASSERT_EQ(ps.keys.size(), 2u);
    EXPECT_NEAR(ps.keys[1], 0.90 + 0.04 - 0.54, 1e-9);
    EXPECT_FALSE(ps.raw);
    // Raw streams are known by their format.
    for (const char* raw : {"h264", "hevc", "mpegvideo"}) EXPECT_TRUE(media::is_raw_stream(raw)) << raw;
    for (const char* container : {"mpegts", "mpeg", "mov,mp4,m4a,3gp,3g2,mj2", ""})
        EXPECT_FALSE(media::is_raw_stream(container)) << container;
}

TEST(FrameIndex, SeekPointGoesBeforeTheKeyFrameBeforeTheTime) {
    media::FrameTimes times;
    times.keys = {0.0, 2.0, 4.0};
    times.frames = {0.0, 1.0, 2.0, 3.0, 4.0};
    struct Case {
        double t;
        media::SeekPoint expected;
    };
    for (const Case& c : {Case{0.0, {0.0, 0.0}}, Case{1.9, {0.0, 1.9}}, Case{2.0, {1.5, 0.5}},
                          Case{5.28, {3.5, 1.78}}, Case{-1.0, {0.0, 0.0}}}) {
        media::SeekPoint got = media::seek_point(&times, c.t);
        EXPECT_NEAR(got.input, c.expected.input, 1e-9) << c.t;
        EXPECT_NEAR(got.skip, c.expected.skip, 1e-9) << c.t;
    }
    // Without times the source seeks by key frame itself.
    EXPECT_EQ(media::seek_point(nullptr, 5.28), (media::SeekPoint{5.28, 0.0}));
    // No key frame known (a failed scan): from the start.
    media::FrameTimes none;
    EXPECT_EQ(media::seek_point(&none, 3.0), (media::SeekPoint{0.0, 3.0}));
}

TEST(FrameIndex, NeighbouringFrames) {
    media::FrameTimes times;
    times.frames = {0.0, 0.04, 0.2};
    EXPECT_EQ(times.frame_after(0.04), 0.2);
    EXPECT_EQ(times.frame_after(0.2), std::nullopt);
    EXPECT_EQ(times.frame_before(0.04), 0.0);
    EXPECT_EQ(times.frame_before(0.0), std::nullopt);
}

}  // namespace
