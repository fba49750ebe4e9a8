// The thumbnail cache's planning and bookkeeping, with stand-in decoders.
#include "engine/preview/thumbs.hpp"
#include "thumbs_inside.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "children.hpp"
#include "platform/process.hpp"
#include "pictures.hpp"
#include "test_support.hpp"

namespace {

using testing::ElementsAre;
using testing::ElementsAreArray;
using testing_support::FakeContext;
using testing_support::ScopedEnv;
using testing_support::TempDir;
using thumbs::TileKey;
using thumbs::Thumbnails;

using Counts = std::pair<std::uint64_t, std::uint64_t>;  // ready, total

const double nan = std::numeric_limits<double>::quiet_NaN();
const double inf = std::numeric_limits<double>::infinity();

TEST(ThumbnailSize, FollowsTheSourceShape) {
    struct Case {
        std::uint32_t target, source_width, source_height, width, height;
    };
    // The width is scaled to the height, rounded, then raised to an even number: 80 x 1920 / 1080
    // = 142.2 gives 142, and 80 x 1080 / 1920 = 45 gives 46. For 99 x 51 the height becomes 52
    // first and the width follows: 52 x 99 / 51 = 100.9, then 101, then 102. Apart from this
    // rounding a small source is not enlarged, and a size with a 0 in it falls back to 16:9.
    for (auto c : {Case{80, 1920, 1080, 142, 80}, Case{80, 1080, 1920, 46, 80}, Case{80, 100, 50, 100, 50},
                   Case{80, 0, 0, 142, 80}, Case{120, 1920, 1080, 214, 120}, Case{120, 160, 90, 160, 90},
                   Case{80, 320, 0, 142, 80}, Case{80, 1, 1, 2, 2}, Case{80, 99, 51, 102, 52}})
        EXPECT_EQ(thumbs::thumbnail_size(c.target, c.source_width, c.source_height),
                  std::pair(c.width, c.height))
            << c.source_width << "x" << c.source_height << " at " << c.target;
}

TEST(ThumbnailSize, TargetHeightFromTheScale) {
    struct Case {
        float scale;
        std::uint32_t target;
    };
    // The target moves in steps of 40 and is at least 80: the scale is doubled, rounded and
    // multiplied by 40. So 1.24 gives 2 x 40 = 80 and 1.25 gives 3 x 40 = 120. A huge scale stops
    // at the largest multiple of 40 that fits 32 bits, and NaN or a negative scale gives the
    // minimum.
    for (auto c : {Case{1, 80}, Case{0.2f, 80}, Case{1.24f, 80}, Case{1.25f, 120}, Case{1.74f, 120},
                   Case{1.75f, 160}, Case{4, 320}, Case{float(nan), 80}, Case{-3, 80},
                   Case{1e30f, 4294967280u}})
        EXPECT_EQ(thumbs::target_height_for(c.scale), c.target) << c.scale;
}

TEST(ThumbnailSize, FinestLevelAndCap) {
    struct Level {
        double duration, fps;
        std::uint8_t level;
    };
    // The finest level is the last whose tiles are no shorter than a frame: 600 s at 25 is 15000
    // frames, and 2^13 = 8192 fits while 16384 does not. With a rate of 0 the result is that of
    // one frame a second, so 10 s gives level 3. Level 24 is the limit even for an endless
    // duration.
    for (auto c : {Level{600, 25, 13}, Level{1, 1, 0}, Level{nan, 25, 0}, Level{10, 25, 7}, Level{10, 0, 3},
                   Level{inf, 25, 24}, Level{1e9, 1e9, 24}, Level{0.05, 25, 0}})
        EXPECT_EQ(thumbs::max_level_for(c.duration, c.fps), c.level) << c.duration << " at " << c.fps;

    struct Cap {
        std::uint32_t target;
        std::size_t cap;
    };
    // The cap falls with the square of the height, as the bytes per picture grow: 1000 x (80 /
    // 120)^2 = 444. It stays between 64 and 1000; 320 alone would give 62.
    for (auto c : {Cap{80, 1000}, Cap{0, 1000}, Cap{120, 444}, Cap{160, 250}, Cap{200, 160}, Cap{320, 64},
                   Cap{4000, 64}})
        EXPECT_EQ(thumbs::tile_cap(c.target), c.cap) << c.target;
}

TEST(ThumbnailSize, LevelsSaturate) {
    EXPECT_EQ(thumbs::level_tiles(0), 1u);
    EXPECT_EQ(thumbs::level_tiles(13), 8192u);
    // Bit 63 is the last that a 64-bit number holds. Shifting by 64 or more is undefined in C++,
    // so from there on the largest value is used.
    EXPECT_EQ(thumbs::level_tiles(63), std::uint64_t(1) << 63);
    EXPECT_EQ(thumbs::level_tiles(64), std::numeric_limits<std::uint64_t>::max());
    EXPECT_EQ(thumbs::level_tiles(255), std::numeric_limits<std::uint64_t>::max());
}

TEST(RequestOrder, EndsThenBisection) {
    // The offsets count from the first tile of the range. After both ends come the midpoints, wave
    // by wave and rounded down: 5 splits 0 to 10, then 2 and 7 split the halves, then 1, 3, 6 and
    // 8, then 4 and 9.
    EXPECT_THAT(thumbs::request_order(10, 20), ElementsAre(0, 10, 5, 2, 7, 1, 3, 6, 8, 4, 9));
    EXPECT_THAT(thumbs::request_order(7, 7), ElementsAre(0));
    EXPECT_THAT(thumbs::request_order(7, 8), ElementsAre(0, 1));
    // Every offset exactly once.
    auto order = thumbs::request_order(0, 1000);
    std::sort(order.begin(), order.end());
    std::vector<std::uint32_t> all(1001);
    std::iota(all.begin(), all.end(), 0u);
    EXPECT_EQ(order, all);
}

std::vector<TileKey> keys(std::uint8_t level, std::vector<std::uint32_t> indices) {
    std::vector<TileKey> out;
    for (auto i : indices) out.push_back({i, level});
    return out;
}

std::vector<std::uint32_t> offsets(const thumbs::Job& job) {
    std::vector<std::uint32_t> out;
    for (const auto& [key, offset] : job.frames) out.push_back(offset);
    return out;
}

std::vector<std::uint32_t> indices(const thumbs::Job& job) {
    std::vector<std::uint32_t> out;
    for (const auto& [key, offset] : job.frames) out.push_back(key.index);
    return out;
}

// Level 10 of 102.4 s cuts tiles of 0.1 s; level 12 of 81.92 s of 0.02 s.
const thumbs::Timing tenth{102.4, 25, 0};
const thumbs::Timing fiftieth{81.92, 25, 0};

TEST(PlanJobs, NeighboursShareARunOfAtMostFourSeconds) {
    auto one = thumbs::plan_jobs(keys(10, {102, 100, 104, 101, 103}), tenth, true);
    ASSERT_EQ(one.size(), 1u);
    EXPECT_NEAR(one[0].time, 10.05, 1e-9);
    EXPECT_TRUE(one[0].accurate);
    EXPECT_THAT(indices(one[0]), ElementsAre(100, 101, 102, 103, 104));
    // Each tile takes the first frame at or after its centre: 10.05 x 25 = 251.25 gives 252, 10.15
    // x 25 = 253.75 gives 254, then 257, 259 and 262. Less 252 these are 0, 2, 5, 7 and 10.
    EXPECT_THAT(offsets(one[0]), ElementsAre(0, 2, 5, 7, 10));

    std::vector<std::uint32_t> hundred(100);
    std::iota(hundred.begin(), hundred.end(), 0u);
    auto long_runs = thumbs::plan_jobs(keys(10, hundred), tenth, true);
    ASSERT_EQ(long_runs.size(), 3u);
    EXPECT_EQ(long_runs[0].frames.size(), 40u);
    EXPECT_EQ(long_runs[1].frames.size(), 40u);
    EXPECT_EQ(long_runs[2].frames.size(), 20u);

    // Closer than a frame apart: one decoded frame for both.
    auto close = thumbs::plan_jobs(keys(12, {500, 501}), fiftieth, true);
    ASSERT_EQ(close.size(), 1u);
    // The centres 10.01 and 10.03 give 250.25 and 250.75, both frame 251.
    EXPECT_THAT(offsets(close[0]), ElementsAre(0, 0));
}

TEST(PlanJobs, RunsComeInTheOrderTheirTilesWereWanted) {
    // Tile 51 is wanted fourth but joins 50, the first wanted, so their job leads; inside a job
    // the order is by time.
    auto jobs = thumbs::plan_jobs(keys(10, {50, 10, 11, 51, 30}), tenth, true);
    ASSERT_EQ(jobs.size(), 3u);
    EXPECT_THAT(indices(jobs[0]), ElementsAre(50, 51));
    EXPECT_THAT(indices(jobs[1]), ElementsAre(10, 11));
    EXPECT_THAT(indices(jobs[2]), ElementsAre(30));  // a lone tile: a single exact grab
    EXPECT_THAT(offsets(jobs[2]), ElementsAre(0));
    EXPECT_TRUE(jobs[2].accurate);
}

TEST(PlanJobs, SingleGrabs) {
    struct Case {
        const char* name;
        thumbs::Timing timing;
        std::uint8_t level;
        bool runs;
        bool accurate;
    };
    // Runs serve only dense tiles whose frames can be counted. 64 s in 128 tiles is 0.5 s each,
    // already too far apart; 64 s in 16 tiles is 4 s each, where the fast seek takes over; and
    // without a frame rate there are no offsets to count.
    for (auto c : {Case{"intra-only codec", tenth, 10, false, true},
                   Case{"half a second per tile", {64, 25, 0}, 7, true, true},
                   Case{"four seconds per tile", {64, 25, 0}, 4, true, false},
                   Case{"no frame rate", {102.4, 0, 0}, 10, true, true}}) {
        auto jobs = thumbs::plan_jobs(keys(c.level, {3, 1, 2}), c.timing, c.runs);
        ASSERT_EQ(jobs.size(), 3u) << c.name;
        for (std::size_t i = 0; i < 3; ++i) {
            EXPECT_EQ(jobs[i].frames.size(), 1u) << c.name;
            EXPECT_EQ(jobs[i].accurate, c.accurate) << c.name;
        }
        EXPECT_EQ(jobs[0].frames[0].first.index, 3u) << c.name;
        EXPECT_DOUBLE_EQ(jobs[0].time, c.timing.tile_time({3, c.level})) << c.name;
    }
    EXPECT_TRUE(thumbs::is_intra_only("prores"));
    EXPECT_TRUE(thumbs::is_intra_only("mjpeg"));
    EXPECT_FALSE(thumbs::is_intra_only("h264"));
    EXPECT_FALSE(thumbs::is_intra_only("MJPEG"));
}

TEST(TileTime, CentreOfTheSpanClampedToTheLastFrame) {
    thumbs::Timing ten{10, 25, 0};
    EXPECT_DOUBLE_EQ(ten.tile_time({0, 0}), 5.0);
    EXPECT_DOUBLE_EQ(ten.tile_time({3, 2}), 8.75);
    EXPECT_DOUBLE_EQ(ten.tile_time({127, 7}), 9.96);  // centre 9.96..., the last frame starts at 9.96
    // The centre would be 0.025, but the last frame starts at 0.05 - 1 / 25 = 0.01.
    EXPECT_DOUBLE_EQ((thumbs::Timing{0.05, 25, 0}.tile_time({0, 0})), 0.01);
}

// A 4x2 source whose tiles are 142x80: what a stand-in decoder must write.
constexpr std::size_t tile_bytes = 142 * 80 * 4;

std::shared_ptr<FakeContext> new_context() { return std::make_shared<FakeContext>(); }

// Polls until the predicate holds (a hang guard only).
template <class Predicate>
void poll_until(Thumbnails& cache, const std::shared_ptr<FakeContext>& context, Predicate predicate) {
    ASSERT_TRUE(preview_testing::eventually([&] {
        cache.poll(context);
        return predicate();
    })) << "hang guard";
}

TEST(Thumbnails, FirstRequestAsksForTheMiddleFrame) {
    struct Case {
        double duration;
        const char* time;
        bool accurate;
    };
    // At level 0 the one tile spans the whole duration, so 10 s is above the 4 s limit and gets a
    // fast seek, while 3 s gets an exact one. For 0.05 s the time is clamped to 0.010.
    for (auto c : {Case{10, "00:00:05.000", false}, Case{3, "00:00:01.500", true}, Case{0.05, "00:00:00.010", true}}) {
        TempDir dir;
        ScopedEnv steps("FAKE_TOOL_STEPS", ("record:" + (dir / "args").string() + "|outn:" + std::to_string(tile_bytes)).c_str());
        auto context = new_context();
        Thumbnails cache;
        cache.set_ffmpeg_path(testing_support::tool("fake_tool").string());
        cache.set_media("/m/a.mp4", 0, 0, c.duration, 25, 0, "h264");
        EXPECT_EQ(cache.request(0, 0, 0, context), Counts(0, 1));
        EXPECT_THAT(inside(cache).pool->requested, ElementsAre(TileKey{0, 0}));
        poll_until(cache, context, [&] { return cache.tile(0, 0) != nullptr; });

        auto args = testing_support::read_file(dir / "args");
        EXPECT_THAT(args, testing::HasSubstr(std::string("\n-ss\n") + c.time + "\n")) << c.duration;
        EXPECT_EQ(args.find("-noaccurate_seek") == std::string::npos, c.accurate) << c.duration;
        const auto& texture = preview_testing::fake(cache.tile(0, 0));
        EXPECT_EQ(texture.name(), "tile_1_0_0");
        EXPECT_EQ(texture.width(), 142u);
        EXPECT_EQ(texture.height(), 80u);
        EXPECT_EQ(cache.request(0, 0, 0, context), Counts(1, 1));
        EXPECT_EQ(inside(cache).loaded, 1u);
        EXPECT_EQ(cache.in_flight_count(), 0u);
    }
}

std::vector<TileKey> queued_keys(Thumbnails& cache) {
    std::vector<TileKey> out;
    // The workers take jobs from this queue on their own threads, so it is read under the lock. A
    // job already taken is no longer in the list.
    std::lock_guard lock(inside(cache).pool->shared->mutex);
    for (const auto& job : inside(cache).pool->shared->queue)
        for (const auto& [key, offset] : job.frames) out.push_back(key);
    return out;
}

TEST(Thumbnails, SameWantedListLeavesTheQueueAloneUntilEviction) {
    ScopedEnv steps("FAKE_TOOL_STEPS", "hang");
    auto context = new_context();
    {
        Thumbnails cache;
        cache.set_ffmpeg_path(testing_support::tool("fake_tool").string());
        cache.set_media("/m/a.mp4", 0, 0, 10, 25, 0, "h264");
        // Sixteen tiles of 10 s are 0.625 s each, too long for runs, so there are 16 jobs of one
        // tile.
        EXPECT_EQ(cache.request(4, 0, 15, context), Counts(0, 16));
        EXPECT_EQ(cache.in_flight_count(), 16u);
        unsigned workers = thumbs::worker_count(platform::processor_count());
        // The workers take the first jobs and hang in them.
        ASSERT_TRUE(preview_testing::eventually([&] { return queued_keys(cache).size() == 16 - workers; }));

        // No request in this test makes this key, so it stays in the queue only if the queue is
        // not rebuilt.
        const TileKey marker{99, 9};
        {
            std::lock_guard lock(inside(cache).pool->shared->mutex);
            inside(cache).pool->shared->queue.push_back({{{marker, 0}}, 0, true});
        }
        cache.request(4, 0, 15, context);
        EXPECT_EQ(queued_keys(cache).back(), marker);  // untouched

        // Eviction (of other tiles) plans the same list again.
        for (std::uint32_t i = 0; i < 1001; ++i) inside(cache).tiles[{i, 12}] = thumbs::Tile{};
        cache.evict();
        // An evicted tile may be one that is on the list, so the remembered list is dropped and
        // the next request plans again.
        EXPECT_TRUE(inside(cache).pool->requested.empty());
        cache.request(4, 0, 15, context);
        auto queued = queued_keys(cache);
        EXPECT_EQ(queued.size(), 16 - workers);
        EXPECT_THAT(queued, testing::Not(testing::Contains(marker)));
        EXPECT_EQ(cache.in_flight_count(), 16u);
        // The queue keeps the coarse-to-fine order of what is left.
        auto order = thumbs::request_order(0, 15);
        std::vector<TileKey> expected;
        for (std::size_t i = workers; i < order.size(); ++i) expected.push_back({order[i], 4});
        EXPECT_EQ(queued, expected);
        // A worker that has taken its job may still be starting its decode.
        ASSERT_TRUE(preview_testing::eventually([&] { return preview_testing::child_pids().size() == workers; }))
            << preview_testing::child_pids().size() << " decodes run";
    }
    // Releasing the cache kills the hanging decodes.
    EXPECT_TRUE(preview_testing::eventually([] { return preview_testing::child_pids().empty(); }));
}

TEST(Thumbnails, FourFailuresStopRequestsUntilThePathChanges) {
    auto context = new_context();
    Thumbnails cache;
    cache.set_ffmpeg_path("/nonexistent/ffmpeg");
    cache.set_media("/m/a.mp4", 0, 0, 10, 25, 0, "h264");
    cache.request(2, 0, 3, context);
    // Each decode fails because the program does not exist. The fourth failure drops the pool;
    // otherwise each new view would start more decodes with no hope of a picture.
    poll_until(cache, context, [&] { return inside(cache).failed == 4; });
    EXPECT_FALSE(inside(cache).pool);
    EXPECT_EQ(cache.tile(1, 2), nullptr);
    // Failed tiles are not wanted; other tiles are, but nothing starts.
    EXPECT_EQ(cache.request(2, 0, 3, context), Counts(4, 4));
    // Failed tiles count as ready, which is why the request before gives 4 of 4; tiles of another
    // level were not tried and give 0 of 8.
    EXPECT_EQ(cache.request(3, 0, 7, context), Counts(0, 8));
    EXPECT_FALSE(inside(cache).pool);

    cache.set_ffmpeg_path("/nonexistent/ffmpeg");  // the same path changes nothing
    EXPECT_EQ(cache.request(2, 0, 3, context), Counts(4, 4));
    cache.set_ffmpeg_path("/nonexistent/other-ffmpeg");
    EXPECT_TRUE(inside(cache).tiles.empty());
    EXPECT_EQ(inside(cache).failed, 0u);
    EXPECT_EQ(cache.request(2, 0, 3, context), Counts(0, 4));
    EXPECT_TRUE(inside(cache).pool);
}

TEST(Thumbnails, LargerThumbnailsReplaceSmallerOnesOnlyWhenTheyArrive) {
    struct Case {
        const char* name;
        bool second_decode_works;
    };
    for (auto c : {Case{"re-decode works", true}, Case{"re-decode fails", false}}) {
        auto context = new_context();
        Thumbnails cache;
        cache.set_ffmpeg_path(testing_support::tool("fake_tool").string());
        cache.set_media("/m/a.mp4", 1920, 1080, 10, 25, 0, "h264");
        {
            ScopedEnv steps("FAKE_TOOL_STEPS", ("outn:" + std::to_string(tile_bytes)).c_str());
            cache.request(0, 0, 0, context);
            poll_until(cache, context, [&] { return inside(cache).loaded == 1; });
        }
        auto small = cache.tile(0, 0);
        ASSERT_TRUE(small);
        ScopedEnv steps("FAKE_TOOL_STEPS", c.second_decode_works ? "outn:102720" : "exit:1");  // 214 x 120
        // 1.5 x 2 x 40 is a target of 120, and 120 x 1920 / 1080 = 213.3 gives a width of 213,
        // raised to 214; 214 x 120 x 4 bytes is the 102720 set above.
        cache.set_scale(1.5f);
        EXPECT_EQ(inside(cache).height, 120u);
        // The pool's jobs were planned for the old size, so it is dropped; the pictures stay.
        EXPECT_FALSE(inside(cache).pool);
        EXPECT_EQ(cache.tile(0, 0), small);  // still on screen
        EXPECT_EQ(cache.request(0, 0, 0, context), Counts(0, 1)) << c.name;
        EXPECT_EQ(cache.tile(0, 0), small) << c.name;
        poll_until(cache, context, [&] { return inside(cache).loaded + inside(cache).failed == 2; });

        auto now = cache.tile(0, 0);
        ASSERT_TRUE(now) << c.name;
        if (c.second_decode_works) {
            EXPECT_EQ(now->width(), 214u);
            EXPECT_NE(now, small);
        } else {
            EXPECT_EQ(now, small) << "a failed larger decode must not lose the smaller picture";
        }
        // Either way the tile is not asked for again at this size.
        EXPECT_EQ(cache.request(0, 0, 0, context), Counts(1, 1)) << c.name;
        EXPECT_EQ(cache.in_flight_count(), 0u) << c.name;
    }
}

ports::TextureHandle put(Thumbnails& cache, FakeContext& context, TileKey key, std::uint64_t last_used = 0) {
    auto texture = context.load_texture("t", ports::Image{2, 2, std::vector<std::uint8_t>(16)});
    inside(cache).tiles[key] = thumbs::Tile{texture, last_used, 80, 0};
    return texture;
}

TEST(Thumbnails, LookupsFallBackToAncestors) {
    FakeContext context;
    Thumbnails cache;
    cache.set_media("/m/a.mp4", 0, 0, 16, 25, 0, "h264");
    EXPECT_EQ(cache.tile(13, 4), nullptr);
    EXPECT_FALSE(cache.picture_near(3, 4));

    // A parent has half the index: 13/4 leads to 6/3 and then to 3/2, each written as index and
    // level.
    auto decoded = put(cache, context, {3, 2});
    inside(cache).tiles[{6, 3}] = thumbs::Tile{nullptr, 0, 80, 0};  // failed: passed over
    inside(cache).tick = 7;
    EXPECT_EQ(cache.tile(13, 4), decoded);
    // A lookup stamps the tile that answered with the tick, so an ancestor in use is not evicted
    // as old.
    EXPECT_EQ(inside(cache).tiles.at(TileKey{3, 2}).last_used, 7u);
    EXPECT_EQ(cache.tile(3, 4), nullptr);  // its path is 1/3, 0/2, 0/1, 0/0

    // Past the end: the last tile of the level, showing the last frame.
    auto last = put(cache, context, {1023, 10});
    auto picture = cache.picture_near(100, 10);
    ASSERT_TRUE(picture);
    EXPECT_EQ(picture->texture, last);
    // Level 10 cuts 16 s into 1024 tiles; the centre of the last is 15.992, clamped to the last
    // frame at 16 - 0.04 = 15.96.
    EXPECT_DOUBLE_EQ(picture->time, 15.96);
    EXPECT_TRUE(picture->exact);
    // A coarse ancestor, decoded with a fast seek.
    auto top = put(cache, context, {0, 0});
    auto coarse = cache.picture_near(1, 3);
    ASSERT_TRUE(coarse);
    EXPECT_EQ(coarse->texture, top);
    // The time is that of the tile found, the centre of 16 s, not the time asked for. A span of 16
    // s is past the 4 s limit, so the picture is not exact.
    EXPECT_DOUBLE_EQ(coarse->time, 8.0);
    EXPECT_FALSE(coarse->exact);
    EXPECT_EQ(cache.texture_near(13, 2), decoded);
    // NaN is treated as tile 0, and the lookup climbs from the deep level until it reaches the top
    // tile.
    EXPECT_EQ(cache.texture_near(nan, 30), top);
}

TEST(Thumbnails, TilesBetween) {
    Thumbnails cache;
    cache.set_media("/m/a.mp4", 0, 0, 16, 25, 0, "h264");
    using Range = std::pair<std::uint32_t, std::uint32_t>;
    struct Case {
        std::uint8_t level;
        double t0, t1;
        Range range;
    };
    // Tiles are 1 s long at level 4. An end that falls on an edge leaves out the tile that starts
    // there: 2.5 to 5 is tiles 2 to 4, and 5.01 adds tile 5. Times outside the media are moved to
    // the nearest tile, a reversed range keeps its start alone, and level 40 stops at the largest
    // 32-bit index.
    for (auto c : {Case{4, 0, 16, {0, 15}}, Case{4, 2.5, 5, {2, 4}}, Case{4, 2.5, 5.01, {2, 5}},
                   Case{4, -5, 0.5, {0, 0}}, Case{4, 20, 30, {15, 15}}, Case{4, 6, 2, {6, 6}},
                   Case{0, 3, 4, {0, 0}}, Case{40, 0, 16, {0, 4294967295u}}, Case{4, nan, nan, {0, 0}}})
        EXPECT_EQ(cache.tiles_between(c.level, c.t0, c.t1), c.range) << int(c.level) << " " << c.t0 << ".." << c.t1;
    cache.clear();
    EXPECT_EQ(cache.tiles_between(4, 2, 5), Range(0, 0));
}

TEST(Thumbnails, EvictionRemovesTheLeastRecentlyUsed) {
    FakeContext context;
    Thumbnails cache;
    cache.set_media("/m/a.mp4", 0, 0, 600, 25, 0, "h264");
    // Tile i was last used at 1200 - i, so tiles 900 to 1199 are the 300 oldest. The handles that
    // put() returns are dropped here, so that the cache alone keeps the textures alive.
    for (std::uint32_t i = 0; i < 1200; ++i) put(cache, context, {i, 11}, 1200 - i);  // tile 1199 is the oldest
    cache.evict();
    // Eviction goes below the cap of 1000, to nine tenths of it, so that it need not run again for
    // each new tile.
    EXPECT_EQ(inside(cache).tiles.size(), 900u);
    EXPECT_FALSE(inside(cache).tiles.contains({1199, 11}));
    EXPECT_FALSE(inside(cache).tiles.contains({900, 11}));
    EXPECT_TRUE(inside(cache).tiles.contains({899, 11}));
    EXPECT_EQ(context.live_textures().size(), 900u);  // evicted textures are freed

    cache.evict();  // under the cap
    EXPECT_EQ(inside(cache).tiles.size(), 900u);
    // A larger thumbnail lowers the cap at once.
    cache.set_scale(2);
    EXPECT_EQ(inside(cache).tiles.size(), 225u);
}

TEST(Thumbnails, NewMediaStartsAfresh) {
    FakeContext context;
    Thumbnails cache;
    cache.set_media("/m/a.mp4", 1920, 1080, 600, 25, 0, "h264");
    put(cache, context, {0, 0});
    inside(cache).loaded = 3;
    cache.set_media("/m/b.mkv", 160, 90, nan, 25, 0, "prores");
    EXPECT_TRUE(inside(cache).tiles.empty());
    EXPECT_EQ(inside(cache).loaded, 0u);
    EXPECT_EQ(inside(cache).generation, 2u);
    EXPECT_EQ(cache.duration, 0.0);
    EXPECT_EQ(cache.max_level, 0u);
    EXPECT_FALSE(inside(cache).runs);
    EXPECT_EQ(std::pair(inside(cache).width, inside(cache).height), std::pair(142u, 80u));
    auto reversed_context = new_context();
    EXPECT_EQ(cache.request(3, 5, 4, reversed_context), Counts(0, 0));  // a reversed range asks for nothing
    EXPECT_FALSE(inside(cache).pool);
    cache.clear();
    EXPECT_FALSE(inside(cache).media);
    auto context_handle = new_context();
    // Without media the tile is still counted in the total, but no pool starts.
    EXPECT_EQ(cache.request(0, 0, 0, context_handle), Counts(0, 1));
    EXPECT_FALSE(inside(cache).pool);
}

}  // namespace
