#include "engine/media/frame_index.hpp"

#include <algorithm>
#include <optional>
#include <vector>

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

// A 10 fps stream, key frames at 0 and 1 s, decoded as I P B B P B B …:
// the packet shown at 0.3 s is decoded before those at 0.1 and 0.2 s.
media::FrameTimes two_gops() {
    media::FrameTimes times;
    times.decode_order = {0.0, 0.3, 0.1, 0.2, 0.6, 0.4, 0.5, 0.9, 0.7, 0.8,
                          1.0, 1.3, 1.1, 1.2, 1.6, 1.4, 1.5, 1.9, 1.7, 1.8};
    times.frames = times.decode_order;
    std::sort(times.frames.begin(), times.frames.end());
    times.keys = {0.0, 1.0};
    return times;
}

TEST(FrameIndex, WhatAStreamCopyOfARangeWrites) {
    struct Case {
        double in, out;
        bool pts_seek, hides_lead_in;
        std::optional<double> first, start;
        double seek;
        std::optional<std::size_t> packets;
    } cases[] = {
        // Up to the first packet shown at or after OUT (0.6, the 5th): 0.4 and 0.5 go with it.
        {0.0, 0.55, true, true, 0.0, 0.0, 0.0, 4},
        // OUT at 0.3 s: that P-frame is decoded before 0.1 and 0.2, so they go too.
        {0.0, 0.3, true, true, 0.0, 0.0, 0.0, 1},
        // MP4 hides the lead-in: -ss stays at IN, the copy reads from the key frame before.
        {1.25, 1.6, true, true, 1.3, 1.0, 1.25, 4},
        // Elsewhere the copy seeks to the key frame of its first frame, or 3/23 s past it
        // for B-frames in a format that does not seek by presentation time.
        {1.25, 1.6, true, false, 1.3, 1.0, 1.0, 4},
        {1.0, 1.6, false, false, 1.0, 1.0, 1.131, 4},
        // There it lands 3/23 s early: IN 0.1 s past the key frame still copies the GOP before.
        {1.1, 1.6, false, true, 1.1, 0.0, 1.1, 14},
        // Past the last frame, or in a range between two frames: no frame, no packet kept.
        {1.95, 2.0, true, true, std::nullopt, 1.0, 1.95, 0},
        {0.32, 0.38, true, false, std::nullopt, 0.0, 0.0, 0},
        // To the end: nothing to drop.
        {1.0, 5.0, true, false, 1.0, 1.0, 1.0, std::nullopt},
    };
    const media::FrameTimes times = two_gops();
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.in << " to " << c.out << (c.pts_seek ? " pts" : "") << (c.hides_lead_in ? " hides" : ""));
        const media::CopyRange range = media::copy_range(times, c.in, c.out, c.pts_seek, c.hides_lead_in);
        EXPECT_EQ(range.first_frame, c.first);
        EXPECT_EQ(range.start, c.start);
        EXPECT_NEAR(range.seek, c.seek, 1e-9);
        EXPECT_EQ(range.packets, c.packets);
    }
    // No index (a failed scan): nothing known, nothing dropped.
    const media::CopyRange unknown = media::copy_range(media::FrameTimes{}, 2.5, 3.5, true, false);
    EXPECT_EQ(unknown.start, std::nullopt);
    EXPECT_EQ(unknown.packets, std::nullopt);
}

TEST(FrameIndex, PacketsKeepTheirDecodeOrder) {
    media::FrameTimes times = media::read_frame_times("0.0,-0.08,K_\n0.12,-0.04,__\n0.04,0.0,__\n", 0.0);
    EXPECT_EQ(times.decode_order, (std::vector<double>{0.0, 0.12, 0.04}));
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
