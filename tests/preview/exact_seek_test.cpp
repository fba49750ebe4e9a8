// Previews of sources that ffmpeg cannot seek by key frame (MPEG-TS, MPEG-PS,
// raw streams): every picture is the frame of its time, checked by the frame
// numbers of clips made from fnum.mp4, against the frame index's real scan.
#include <algorithm>
#include <atomic>
#include <cmath>
#include <map>
#include <string>
#include <thread>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "children.hpp"
#include "engine/media/frame_index.hpp"
#include "engine/media/probe.hpp"
#include "engine/preview/bars.hpp"
#include "engine/preview/frame_numbers.hpp"
#include "engine/preview/grab.hpp"
#include "engine/preview/scrub.hpp"
#include "engine/preview/thumbs.hpp"
#include "engine/preview/thumbs_pool.hpp"
#include "frame_number.hpp"
#include "pictures.hpp"
#include "test_support.hpp"
#include "thumbs_inside.hpp"

namespace {

using namespace std::chrono_literals;
using testing::ElementsAreArray;
using testing_support::frame_number;
using testing_support::media;
using testing_support::real_tool;
using testing_support::ScopedEnv;
using testing_support::tool;
namespace fs = std::filesystem;

constexpr std::uint32_t W = 160, H = 90;
const std::atomic<bool> not_cancelled{false};

fs::path ffmpeg() { return real_tool("ffmpeg"); }

struct Source {
    const char* file;
    int key_every;  // frames between key frames; 0 for one key frame only
};

const Source unindexed[] = {{"fnum_one_key.ts", 0}, {"fnum_g12.ts", 12}, {"fnum_offset.ts", 50},
                            {"fnum_g12.mpg", 12}};

// A source as the application opens it: probed, with its index scanned.
struct Opened {
    MediaInfo info;
    std::shared_ptr<media::FrameIndex> index;
    const media::FrameTimes* times = nullptr;
};

Opened open(const char* file) {
    auto probed = MediaInfo::probe(media(file), real_tool("ffprobe").string());
    EXPECT_TRUE(probed) << file;
    Opened opened{std::move(probed).value(), nullptr, nullptr};
    EXPECT_FALSE(opened.info.seeks_by_key_frame) << file;
    opened.index = media::FrameIndex::scan(real_tool("ffprobe"), media(file), opened.info.container_start);
    opened.times = opened.index->wait(not_cancelled, 60s);
    EXPECT_TRUE(opened.times) << "hang guard";
    return opened;
}

double start_of(const Opened& opened) { return std::fmax(opened.info.start_delay, 0.0); }

int key_before(const Source& source, int n) { return source.key_every == 0 ? 0 : n / source.key_every * source.key_every; }

// First frames of a GOP, just after and just before key frames, and the last.
const int frames_to_check[] = {0, 1, 2, 5, 11, 12, 13, 17, 23, 24, 25, 47, 48, 49, 50, 51, 99, 100, 101, 130, 149,
                               150, 199, 200, 248, 249};

TEST(ExactSeek, FfmpegNumbersEveryFrameOfTheClipsInOrder) {
    // The reference: ffmpeg's own decode from the start shows frame k k-th.
    for (const Source& source : unindexed) {
        std::vector<int> numbers;
        auto count = grab::grab_luma_run(ffmpeg(), media(source.file), 0, 10, 250, W, H, 1, not_cancelled,
                                         [&](const grab::Bytes& frame) { numbers.push_back(frame_number(frame, W, H, 1)); });
        ASSERT_EQ(count, 250u) << source.file;
        for (int k = 0; k < 250; ++k) ASSERT_EQ(numbers[k], k) << source.file;
    }
}

TEST(ExactSeek, TheScanListsEveryFrameFromTheContainerStart) {
    struct Case {
        const char* file;
        std::size_t keys;
        double first;  // the first picture's time, from the container start
    };
    for (auto c : {Case{"fnum_g12.ts", 21, 0.021333}, Case{"fnum_one_key.ts", 1, 0.021333},
                   Case{"fnum_offset.ts", 5, 0.341333}, Case{"fnum_g12.mpg", 21, 0.0}}) {
        SCOPED_TRACE(c.file);
        Opened opened = open(c.file);
        ASSERT_TRUE(opened.times);
        const auto& times = *opened.times;
        EXPECT_EQ(times.frames.size(), 250u);
        ASSERT_EQ(times.keys.size(), c.keys);
        EXPECT_NEAR(times.origin, opened.info.container_start, 1e-9);
        EXPECT_NEAR(times.frames.front(), c.first, 1e-4);
        for (std::size_t k = 0; k < times.keys.size(); ++k) {
            const double step = c.keys == 21 ? 12 : 50;
            // MPEG-PS gives most key frames no presentation time: they are
            // placed from their decode time and the reorder delay.
            EXPECT_NEAR(times.keys[k], c.first + double(k) * step / 25.0, 1e-4) << "key " << k;
        }
    }
    // A raw stream: decodes start at its beginning.
    auto raw = media::FrameIndex::scan(real_tool("ffprobe"), media("fnum.h264"), 0, true);
    const auto* times = raw->wait(not_cancelled, 60s);
    ASSERT_TRUE(times);
    EXPECT_TRUE(times->keys.empty());
    EXPECT_EQ(media::seek_point(times, 5.0), (media::SeekPoint{0.0, 5.0}));
    // Containers are never taken for raw streams.
    EXPECT_FALSE(open("fnum_g12.mpg").times->raw);
}

TEST(ExactSeek, DroppingAnIndexWhileItScansEndsTheScan) {
    ScopedEnv steps("FAKE_TOOL_STEPS", "hang");
    auto index = media::FrameIndex::scan(tool("fake_tool"), "/m/a.ts", 0);
    ASSERT_TRUE(preview_testing::eventually([] { return !preview_testing::child_pids().empty(); }));
    EXPECT_FALSE(index->ready());
    std::atomic<bool> cancel{true};
    EXPECT_FALSE(index->wait(cancel, 10s)) << "a cancelled wait returns at once";
    EXPECT_TRUE(index->wait_or_none(cancel, 10s).keys.empty());
    index.reset();
    EXPECT_TRUE(preview_testing::eventually([] { return preview_testing::child_pids().empty(); }, 10s));
}

TEST(ExactSeek, AccurateGrabsShowTheFrameOfTheirTime) {
    for (const Source& source : unindexed) {
        Opened opened = open(source.file);
        ASSERT_TRUE(opened.times);
        for (int n : frames_to_check) {
            const double t = frame_time(n, start_of(opened), 25);
            const auto format = n % 3 == 0 ? grab::rgba : grab::gray;
            auto got = grab::grab(ffmpeg(), media(source.file), t, W, H, true, n % 2 == 0, format, not_cancelled,
                                  grab::decode_time_limit, opened.times);
            ASSERT_TRUE(got) << source.file << " frame " << n;
            EXPECT_EQ(frame_number(*got, W, H, format.bytes_per_pixel), n) << source.file << " at " << t;
        }
        // Between two frames: the next one; before the picture starts: the first.
        auto between = grab::grab(ffmpeg(), media(source.file), start_of(opened) + 5.05, W, H, true, true, grab::gray,
                                  not_cancelled, grab::decode_time_limit, opened.times);
        ASSERT_TRUE(between);
        EXPECT_EQ(frame_number(*between, W, H, 1), 127) << source.file;
    }
}

TEST(ExactSeek, FastGrabsShowTheKeyFrameAtOrBeforeTheTime) {
    for (const Source& source : unindexed) {
        Opened opened = open(source.file);
        ASSERT_TRUE(opened.times);
        for (int n : {0, 5, 13, 49, 50, 51, 130, 249}) {
            const double t = frame_time(n, start_of(opened), 25);
            // The frame shown at t is the one before n: t is just before n starts.
            const int shown = n == 0 ? 0 : n - 1;
            auto got = grab::grab(ffmpeg(), media(source.file), t, W, H, false, n % 2 == 0, grab::rgba, not_cancelled,
                                  grab::decode_time_limit, opened.times);
            ASSERT_TRUE(got) << source.file << " frame " << n;
            EXPECT_EQ(frame_number(*got, W, H, 4), key_before(source, shown)) << source.file << " at " << t;
        }
    }
}

TEST(ExactSeek, RawStreamsDecodeFromTheirStart) {
    // Raw H.264 has no times at all; raw MPEG-2 has times made up from 0, its
    // first picture a frame late. Neither can be seeked before -i.
    for (const char* file : {"fnum.h264", "fnum_g12.m2v"}) {
        auto probed = MediaInfo::probe(media(file), real_tool("ffprobe").string());
        ASSERT_TRUE(probed) << file;
        ASSERT_TRUE(media::is_raw_stream(probed.value().format_name)) << probed.value().format_name;
        auto index = media::FrameIndex::scan(real_tool("ffprobe"), media(file), 0, true);
        const auto* times = index->wait(not_cancelled, 60s);
        ASSERT_TRUE(times);
        EXPECT_TRUE(times->raw) << file;
        EXPECT_TRUE(times->keys.empty()) << file;
        for (int n : {0, 1, 12, 49, 50, 137, 249}) {
            for (bool accurate : {true, false}) {
                auto got = grab::grab(ffmpeg(), media(file), frame_time(n, 0, 25), W, H, accurate, !accurate,
                                      grab::gray, not_cancelled, grab::decode_time_limit, times);
                ASSERT_TRUE(got) << file << " frame " << n;
                EXPECT_EQ(frame_number(*got, W, H, 1), n) << file << (accurate ? " accurate" : " fast");
            }
        }
    }
}

TEST(ExactSeek, CommandsWithAndWithoutFrameTimes) {
    media::FrameTimes times;
    times.origin = 3601.378667;
    times.keys = {0.341333, 2.341333, 4.341333};
    times.frames = {0.341333, 0.381333};
    // A key frame 1.3 s before the time: the input seek goes 0.5 s before it.
    auto exact = grab::grab_command("/bin/ffmpeg", "/m/a.ts", 3.6415, 160, 90, true, true, grab::rgba, &times);
    EXPECT_THAT(exact.args, ElementsAreArray<std::string>(
                                {"-threads", "1", "-filter_threads", "1", "-copyts", "-ss", "00:00:01.841", "-i",
                                 "/m/a.ts", "-map", "0:V:0", "-frames:v", "1", "-vf",
                                 "trim=start=3605.020167,setpts=PTS-STARTPTS,scale=160:90", "-pix_fmt", "rgba", "-f",
                                 "rawvideo", "-"}));
    // A fast grab is an exact one of the key frame.
    auto fast = grab::grab_command("/bin/ffmpeg", "/m/a.ts", 3.6415, 160, 90, false, false, grab::rgba, &times);
    EXPECT_THAT(fast.args, ElementsAreArray<std::string>(
                               {"-thread_type", "slice", "-copyts", "-ss", "00:00:01.841", "-i", "/m/a.ts", "-map",
                                "0:V:0", "-frames:v", "1", "-vf",
                                "trim=start=3603.720000,setpts=PTS-STARTPTS,scale=160:90", "-pix_fmt", "rgba", "-f",
                                "rawvideo", "-"}));
    // Inside the first GOP: no input seek, and the runs' lengths grow by the skip.
    thumbs::Job job{{{{1, 5}, 0}, {{2, 5}, 9}}, 0.7, true};
    auto run = thumbs::run_command("/bin/ffmpeg", "/m/a.ts", job, 142, 80, 25, &times);
    EXPECT_THAT(run.args, ElementsAreArray<std::string>(
                              {"-threads", "1", "-filter_threads", "1", "-copyts", "-t", "00:00:01.180", "-i",
                               "/m/a.ts", "-map", "0:V:0", "-frames:v", "2", "-vf",
                               "trim=start=3602.078667,setpts=PTS-STARTPTS,fps=25,select='eq(n,0)+eq(n,9)',"
                               "scale=142:80,setpts=N/FRAME_RATE/TB",
                               "-r", "25", "-pix_fmt", "rgba", "-f", "rawvideo", "-"}));
    auto luma = grab::luma_run_command("/bin/ffmpeg", "/m/a.ts", 4.5, 2, 12, 8, 8, 3, &times);
    EXPECT_THAT(luma.args, ElementsAreArray<std::string>(
                               {"-threads", "3", "-copyts", "-ss", "00:00:03.841", "-t", "00:00:02.659", "-i",
                                "/m/a.ts", "-map", "0:V:0", "-frames:v", "12", "-vf",
                                "trim=start=3605.878667,setpts=PTS-STARTPTS,fps=12000/2000,scale=8:8", "-pix_fmt",
                                "gray", "-f", "rawvideo", "-"}));
    // A raw stream: from its first frame, trimmed after the clock is reset.
    media::FrameTimes raw;
    raw.raw = true;
    EXPECT_THAT(grab::grab_command("/bin/ffmpeg", "/m/a.m2v", 2.5, 8, 8, true, true, grab::gray, &raw).args,
                ElementsAreArray<std::string>({"-threads", "1", "-filter_threads", "1", "-i", "/m/a.m2v", "-map",
                                               "0:V:0", "-frames:v", "1", "-vf",
                                               "setpts=PTS-STARTPTS,trim=start=2.500000,setpts=PTS-STARTPTS,scale=8:8",
                                               "-pix_fmt", "gray", "-f", "rawvideo", "-"}));
    // At time 0 the decode starts at the beginning, as without times.
    EXPECT_EQ(grab::grab_command("/bin/ffmpeg", "/m/a.ts", 0, 8, 8, true, true, grab::gray, &times).args,
              grab::grab_command("/bin/ffmpeg", "/m/a.ts", 0, 8, 8, true, true, grab::gray).args);

    // Sources that seek by key frame keep their commands: no times, no trim.
    for (double t : {0.0, 0.7, 5.05}) {
        for (bool accurate : {true, false}) {
            auto spec = grab::grab_command("/bin/ffmpeg", "/m/a.mp4", t, 160, 90, accurate, !accurate, grab::rgba);
            std::string joined;
            for (const auto& arg : spec.args) joined += arg + " ";
            EXPECT_EQ(joined.find("trim"), std::string::npos) << joined;
            EXPECT_EQ(joined.find("-copyts"), std::string::npos) << joined;
        }
    }
}

// ---- The preview components on such sources ----

TEST(ExactSeek, TheScrubDecoderShowsTheFrameOfItsTarget) {
    for (const Source& source : unindexed) {
        SCOPED_TRACE(source.file);
        Opened opened = open(source.file);
        auto context = std::make_shared<testing_support::FakeContext>();
        scrub::ScrubDecoder decoder;
        decoder.set_ffmpeg_path(ffmpeg().string());
        decoder.set_media(media(source.file), W, H, opened.info.duration, 25, start_of(opened), opened.index);
        for (int n : {17, 130, 49, 240}) {
            SCOPED_TRACE(n);
            const double t = frame_time(n, start_of(opened), 25);
            // Far from what is on screen: first the fast frame, then the exact one.
            decoder.chase(t, std::nullopt, context);
            ASSERT_TRUE(preview_testing::eventually([&] {
                decoder.poll(context);
                return decoder.frame_for(t) && !decoder.decoding();
            }))
                << "hang guard";
            ASSERT_TRUE(preview_testing::eventually([&] {
                decoder.poll(context);
                return decoder.exact_at(t) || decoder.exact_failed_at(t);
            }))
                << "hang guard";
            auto frame = decoder.exact_at(t);
            ASSERT_TRUE(frame) << source.file << " frame " << n;
            EXPECT_EQ(preview_testing::frame_number(frame->full), n) << source.file;
        }
        // A target past the end shows the last frame before the duration
        // (MPEG-PS reports a duration short of its last frames).
        const double end_time = last_frame_time(opened.info.duration, 25);
        decoder.chase(opened.info.duration, 0.0, context);
        ASSERT_TRUE(preview_testing::eventually([&] {
            decoder.poll(context);
            return !decoder.decoding() && (decoder.exact_at(opened.info.duration) ||
                                           decoder.exact_failed_at(opened.info.duration));
        }));
        auto last = decoder.exact_at(opened.info.duration);
        ASSERT_TRUE(last) << source.file;
        EXPECT_EQ(preview_testing::frame_number(last->full), frame_index_at(end_time, start_of(opened), 25))
            << source.file;
    }
}

TEST(ExactSeek, EveryThumbnailLevelShowsTheFramesOfItsTiles) {
    for (const Source& source : {unindexed[1], unindexed[2], unindexed[3]}) {
        Opened opened = open(source.file);
        const double start = start_of(opened);
        auto context = std::make_shared<testing_support::FakeContext>();
        thumbs::Thumbnails cache;
        cache.set_ffmpeg_path(ffmpeg().string());
        cache.set_media(media(source.file), W, H, opened.info.duration, 25, start, "h264", opened.index);
        for (std::uint8_t level = 0; level <= cache.max_level; ++level) {
            const auto last = std::uint32_t(thumbs::level_tiles(level) - 1);
            auto guard = std::chrono::steady_clock::now() + 120s;
            while (true) {
                auto [ready, total] = cache.request(level, 0, last, context);
                cache.poll(context);
                if (ready == total && cache.in_flight_count() == 0) break;
                ASSERT_LT(std::chrono::steady_clock::now(), guard) << "hang guard";
                std::this_thread::sleep_for(2ms);
            }
            const bool exact = thumbs::level_span(cache.duration, level) < 4;
            for (std::uint32_t i = 0; i <= last; ++i) {
                auto found = thumbs::inside(cache).tiles.find({i, level});
                ASSERT_NE(found, thumbs::inside(cache).tiles.end());
                ASSERT_TRUE(found->second.texture) << source.file << " tile " << i << "/" << int(level) << " failed";
                const double time = cache.tile_time({i, level});
                // Exact: the first frame from the time on; fast: the key frame
                // at or before the time.
                const int n = int(frame_index_at(time, start, 25));
                const int at_or_before = int(std::floor((time - start) * 25 + 1e-6));
                EXPECT_EQ(preview_testing::frame_number(found->second.texture),
                          exact ? n : key_before(source, at_or_before))
                    << source.file << " tile " << i << "/" << int(level) << " at " << time;
            }
        }
    }
}

TEST(ExactSeek, BlackBarsAreMeasuredAfterTheFirstKeyFrame) {
    struct Case {
        const char* file;
        double in, out;
        bars::Rect picture;
    };
    // A short clip (one run) and a long one (12 single grabs), IN after the only key frame.
    for (auto c : {Case{"letterbox_one_key.ts", 1.3, 4.2, {320, 180, 0, 30}},
                   Case{"letterbox_long_one_key.ts", 2.1, 39.0, {192, 108, 0, 18}}}) {
        auto probed = MediaInfo::probe(media(c.file), real_tool("ffprobe").string());
        ASSERT_TRUE(probed);
        const MediaInfo& info = probed.value();
        auto index = media::FrameIndex::scan(real_tool("ffprobe"), media(c.file), info.container_start);
        const auto* times = index->wait(not_cancelled, 60s);
        ASSERT_TRUE(times);
        auto outcome = bars::measure(ffmpeg(), media(c.file), info.width, info.height, c.in, c.out, info.duration,
                                     info.fps, not_cancelled, times);
        ASSERT_TRUE(std::holds_alternative<bars::Rect>(outcome)) << c.file;
        EXPECT_EQ(std::get<bars::Rect>(outcome), c.picture) << c.file;
    }
}

// ---- The last frame of a clip ----

TEST(LastFrame, ItsTimeShowsItsPicture) {
    struct Case {
        const char* file;
        double duration, fps;
        int last;
    };
    for (auto c : {Case{"fnum30.mp4", 4.0, 30, 119}, Case{"fnum2997.mp4", 3.003, 30000.0 / 1001.0, 89},
                   Case{"fnum.mp4", 10, 25, 249}}) {
        const double t = last_frame_time(c.duration, c.fps);
        EXPECT_EQ(frame_index_at(t, 0, c.fps), c.last) << c.file;
        for (bool accurate : {true, false}) {
            auto got = grab::grab(ffmpeg(), media(c.file), t, W, H, accurate, true, grab::gray, not_cancelled);
            ASSERT_TRUE(got) << c.file << " at " << t;
            if (accurate) {
                EXPECT_EQ(frame_number(*got, W, H, 1), c.last) << c.file;
            }
        }
        // The last tile of the finest thumbnail level.
        thumbs::Timing timing{c.duration, c.fps, 0};
        const std::uint8_t level = thumbs::max_level_for(c.duration, c.fps);
        const auto tile = std::uint32_t(thumbs::level_tiles(level) - 1);
        auto picture = grab::grab(ffmpeg(), media(c.file), timing.tile_time({tile, level}), W, H, true, true, grab::rgba,
                                  not_cancelled);
        EXPECT_TRUE(picture) << c.file << " last tile";
    }
}

}  // namespace
