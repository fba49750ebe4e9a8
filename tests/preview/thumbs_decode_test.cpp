// The thumbnail cache against the real ffmpeg, driven the way the interface
// drives it: every frame it shows the visible tiles, asks for them and polls.
#include <algorithm>
#include <atomic>
#include <cmath>
#include <map>
#include <thread>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "children.hpp"
#include "engine/preview/frame_numbers.hpp"
#include "pictures.hpp"
#include "platform/process.hpp"
#include "test_support.hpp"
#include "engine/preview/thumbs.hpp"
#include "thumbs_inside.hpp"
#include "engine/preview/grab.hpp"

namespace {

using namespace std::chrono_literals;
using preview_testing::frame_number;
using testing_support::FakeContext;
using testing_support::media;
using testing_support::real_tool;
using thumbs::TileKey;
using thumbs::Thumbnails;

struct Source {
    const char* file;
    std::uint32_t width, height;
    double duration, fps;
    const char* codec;
    // Frame-numbered: each tile's frame is read from its picture; otherwise
    // it must equal a grab of the tile's time made directly.
    bool numbered;
};

const Source fnum{"fnum.mp4", 160, 90, 10, 25, "h264", true};
const Source long1080{"long1080.mp4", 1920, 1080, 600, 30, "h264", false};
const Source fnum_mjpeg{"fnum_mjpeg.mkv", 160, 90, 10, 25, "mjpeg", true};
const Source mjpeg{"mjpeg.mkv", 160, 90, 2, 25, "mjpeg", false};

void set_media(Thumbnails& cache, const Source& source) {
    cache.set_media(media(source.file), source.width, source.height, source.duration, source.fps, 0, source.codec);
}

// The frame a tile of a frame-numbered source must show: exact below 4 s per
// tile, else the keyframe at or before the time (every 50 frames).
int expected_frame(const Thumbnails& cache, TileKey key, bool intra_only) {
    // Ten seconds at level 0: the tile's time is 5.0, frame 125, and 125 / 50 * 50 in whole
    // numbers is the keyframe 100. At level 2 a tile spans 2.5 s and the exact frame is expected.
    // In an intra-only codec each frame is a keyframe, so a fast seek lands on the exact frame
    // too.
    double time = cache.tile_time(key);
    auto exact = frame_index_at(time, 0, 25);
    if (thumbs::level_span(cache.duration, key.level) < 4 || intra_only) return int(exact);
    return int(std::floor(time * 25)) / 50 * 50;
}

// Checks the picture of a decoded tile.
void check_tile(const Thumbnails& cache, const Source& source, TileKey key) {
    // Looks in the map itself, because tile() would answer with an ancestor's picture when this
    // one is missing.
    auto found = inside(cache).tiles.find(key);
    ASSERT_NE(found, inside(cache).tiles.end()) << key.index << "/" << int(key.level);
    ASSERT_TRUE(found->second.texture) << source.file << " tile " << key.index << "/" << int(key.level) << " failed";
    const auto& image = preview_testing::fake(found->second.texture).image();
    ASSERT_EQ(image.width, inside(cache).width);
    ASSERT_EQ(image.height, inside(cache).height);
    if (source.numbered) {
        EXPECT_EQ(frame_number(image),
                  expected_frame(cache, key, std::string_view(source.codec) == "mjpeg"))
            << source.file << " tile " << key.index << "/" << int(key.level);
        return;
    }
    const std::atomic<bool> go_on{false};
    // The reference grab must seek the way the cache did: exactly below 4 s per tile, fast from
    // there on. With the other kind the bytes could differ although the tile is right.
    bool accurate = thumbs::level_span(cache.duration, key.level) < 4;
    auto direct = grab::grab_frame(real_tool("ffmpeg"), media(source.file), cache.tile_time(key), inside(cache).width,
                                     inside(cache).height, accurate, true, go_on);
    ASSERT_TRUE(direct);
    EXPECT_TRUE(image.rgba == *direct) << source.file << " tile " << key.index << "/" << int(key.level);
}

// One frame of the interface: show the visible tiles, ask for them, take
// what arrived, then wait for a repaint request (or a short while).
struct Frames {
    Thumbnails& cache;
    std::shared_ptr<FakeContext> context = std::make_shared<FakeContext>();
    int seen_repaints = 0;

    std::pair<std::uint64_t, std::uint64_t> frame(std::uint8_t level, std::uint32_t first, std::uint32_t last) {
        // tile() also stamps the tiles it finds as used, which keeps the visible ones from being
        // evicted first. Both ends of the range are included.
        for (std::uint32_t i = first; i <= last; ++i) (void)cache.tile(i, level);
        // The counts are taken before the poll, so a tile that arrives in this frame is counted in
        // the next one.
        auto counts = cache.request(level, first, last, context);
        cache.poll(context);
        auto until = std::chrono::steady_clock::now() + 20ms;
        while (context->delayed_repaints.load() == seen_repaints && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(1ms);
        seen_repaints = context->delayed_repaints.load();
        return counts;
    }
};

// Keys of the level present in the cache.
std::size_t present(const Thumbnails& cache, std::uint8_t level, std::uint32_t first, std::uint32_t last) {
    std::size_t n = 0;
    for (std::uint32_t i = first; i <= last; ++i) n += inside(cache).tiles.contains({i, level});
    return n;
}

TEST(ThumbnailsDecode, LevelByLevelCoarseTilesArriveFirst) {
    struct Case {
        Source source;
        std::uint8_t levels;
    };
    const unsigned workers = thumbs::worker_count(platform::processor_count());
    // fnum stops at level 4, 10 / 16 = 0.625 s per tile, where a job is one tile. At level 5 a job
    // can cover several neighbours, which would then arrive out of the request order.
    for (auto c : {Case{fnum, 5}, Case{long1080, 4}}) {
        Thumbnails cache;
        cache.set_ffmpeg_path(real_tool("ffmpeg").string());
        set_media(cache, c.source);
        Frames frames{cache};
        for (std::uint8_t level = 0; level < c.levels; ++level) {
            const std::uint32_t last = std::uint32_t(thumbs::level_tiles(level) - 1);
            // Before anything of the new level arrives, its tiles show their parents.
            if (level > 0) {
                // The level above was completed in the previous pass, so each parent is there:
                // tile 5 of level 3 shows tile 2 of level 2. This has to be checked before the
                // first request for the new level.
                for (std::uint32_t i = 0; i <= last; ++i)
                    ASSERT_EQ(cache.tile(i, level), cache.tile(i >> 1, level - 1)) << c.source.file;
            }

            auto order = thumbs::request_order(0, last);
            std::map<std::uint32_t, std::size_t> position;
            // Turns the order round, from a tile's index to its place in the queue. Offsets equal
            // indices here since the range starts at 0.
            for (std::size_t k = 0; k < order.size(); ++k) position[order[k]] = k;
            std::vector<bool> arrived(last + 1, false);
            std::size_t count = 0;
            auto guard = std::chrono::steady_clock::now() + 120s;
            while (true) {
                auto [ready, total] = frames.frame(level, 0, last);
                // Workers take jobs in order, so the tile that arrives k-th
                // was queued at most (workers - 1) places later.
                std::size_t before = count;
                std::size_t now = present(cache, level, 0, last);
                for (std::uint32_t i = 0; i <= last; ++i) {
                    if (arrived[i] || !inside(cache).tiles.contains({i, level})) continue;
                    arrived[i] = true;
                    // Places count from 0, so with 4 workers and 3 tiles arrived the last possible
                    // place is 3 - 1 + 4 - 1 = 5. Several tiles may come with one poll; they are
                    // measured against the count after it.
                    EXPECT_LE(position[i], now - 1 + workers - 1)
                        << c.source.file << " level " << int(level) << ": tile " << i << " arrived among the first "
                        << now << " (" << before << " before)";
                }
                count = now;
                if (ready == total && count == total) break;
                ASSERT_LT(std::chrono::steady_clock::now(), guard) << "hang guard";
            }
            for (std::uint32_t i = 0; i <= last; ++i) check_tile(cache, c.source, {i, level});
        }
        EXPECT_EQ(cache.in_flight_count(), 0u);
        EXPECT_EQ(inside(cache).failed, 0u);
    }
}

TEST(ThumbnailsDecode, CacheStaysWithinItsBoundWhileZooming) {
    struct Case {
        Source source;
        bool back_out;
    };
    for (auto [source, back_out] : {Case{fnum, true}, Case{long1080, false}}) {
        Thumbnails cache;
        cache.set_ffmpeg_path(real_tool("ffmpeg").string());
        cache.set_scale(4);  // large thumbnails: a cap of 64 tiles
        set_media(cache, source);
        const std::size_t cap = thumbs::tile_cap(inside(cache).target_height);
        ASSERT_EQ(cap, 64u);
        Frames frames{cache};
        std::size_t most = 0;

        // In to the finest level around one time, out again around another.
        std::vector<std::pair<std::uint8_t, double>> path;
        // The way out is centred on another time, so it asks for fine tiles that the way in did
        // not decode, and older ones have to make room.
        for (int level = 0; level <= cache.max_level; ++level) path.emplace_back(level, 0.37);
        if (back_out)
            for (int level = cache.max_level; level >= 0; --level) path.emplace_back(level, 0.81);
        for (auto [level, where] : path) {
            // Sixteen tiles wide, centred on the time.
            double span = thumbs::level_span(cache.duration, level);
            double centre = where * cache.duration;
            // When the centre lies inside a tile, 17 tiles are hit: at level 7 of 10 s the range
            // runs from 39.4 to 55.4 tiles, that is 39 to 55. Near the ends and at coarse levels
            // it is cut to the tiles that exist.
            auto [first, last] = cache.tiles_between(level, centre - 8 * span, centre + 8 * span);
            auto guard = std::chrono::steady_clock::now() + 120s;
            while (true) {
                auto [ready, total] = frames.frame(level, first, last);
                most = std::max(most, inside(cache).tiles.size());
                // Checked in each frame, since the bound must hold while tiles arrive and not only
                // at rest. The texture count would also show a texture still held after its tile
                // was evicted.
                ASSERT_LE(inside(cache).tiles.size(), cap) << source.file << " level " << int(level);
                ASSERT_LE(frames.context->live_textures().size(), cap) << source.file << " level " << int(level);
                if (ready == total && cache.in_flight_count() == 0) break;
                ASSERT_LT(std::chrono::steady_clock::now(), guard) << "hang guard";
            }
            if (source.numbered)
                for (std::uint32_t i = first; i <= last; ++i) check_tile(cache, source, {i, level});
        }
        // 64 * 9 / 10 is 57 in whole numbers, nine tenths of the cap, which is what eviction cuts
        // down to. Without this check the bound could hold simply because few tiles were ever
        // decoded.
        EXPECT_GT(most, cap * 9 / 10) << source.file << ": the zoom never reached the bound";
        EXPECT_EQ(inside(cache).failed, 0u);
    }
}

TEST(ThumbnailsDecode, IntraOnlySourcesUseSingleGrabs) {
    struct Case {
        Source source;
        std::uint8_t level;
        bool runs;
    };
    // Level 5 of the 10 s sources: 0.3 s per tile, runs for inter-frame codecs.
    for (auto c : {Case{fnum_mjpeg, 5, false}, Case{mjpeg, 5, false}, Case{fnum, 5, true}}) {
        preview_testing::WrappedProgram ffmpeg(real_tool("ffmpeg"));
        Thumbnails cache;
        cache.set_ffmpeg_path(ffmpeg.path());
        set_media(cache, c.source);
        Frames frames{cache};
        const std::uint32_t last = std::uint32_t(thumbs::level_tiles(c.level) - 1);
        auto guard = std::chrono::steady_clock::now() + 120s;
        while (true) {
            auto [ready, total] = frames.frame(c.level, 0, last);
            if (ready == total && cache.in_flight_count() == 0) break;
            ASSERT_LT(std::chrono::steady_clock::now(), guard) << "hang guard";
        }
        for (std::uint32_t i = 0; i <= last; ++i) check_tile(cache, c.source, {i, c.level});
        auto runs = ffmpeg.runs();
        // A run picks its frames with a select filter, so that word in a logged command tells it
        // from a single grab.
        auto is_run = [](const std::string& line) { return line.find("select=") != std::string::npos; };
        auto run_count = std::count_if(runs.begin(), runs.end(), is_run);
        if (c.runs) {
            // Runs may be mixed with single grabs, so the number is not fixed: there is at least
            // one run, and fewer processes than the 32 tiles. Single grabs take exactly one
            // process per tile.
            EXPECT_GT(run_count, 0) << c.source.file;
            EXPECT_LT(runs.size(), std::size_t(last + 1)) << c.source.file;
        } else {
            EXPECT_EQ(run_count, 0) << c.source.file;
            EXPECT_EQ(runs.size(), std::size_t(last + 1)) << c.source.file;
        }
    }
}

// The mean difference of the R bytes of a portrait tile and a landscape one
// turned a quarter turn to the right (or left), sampled at the nearest pixel.
double turned_difference(const ports::Image& landscape, const ports::Image& portrait, bool clockwise) {
    double sum = 0;
    for (std::uint32_t y = 0; y < portrait.height; ++y)
        for (std::uint32_t x = 0; x < portrait.width; ++x) {
            // Half a pixel is added to sample at pixel centres, which keeps both fractions
            // strictly between 0 and 1 and the landscape indices inside the picture.
            double across = (x + 0.5) / portrait.width, down = (y + 0.5) / portrait.height;
            // After a quarter turn to the right, the top left corner comes from the bottom left:
            // across 0 and down 0 give ux 0 and uy 1.
            double ux = clockwise ? down : 1 - down;
            double uy = clockwise ? 1 - across : across;
            auto lx = std::uint32_t(ux * landscape.width), ly = std::uint32_t(uy * landscape.height);
            int a = landscape.rgba[(std::size_t(ly) * landscape.width + lx) * 4];
            int b = portrait.rgba[(std::size_t(y) * portrait.width + x) * 4];
            sum += std::abs(a - b);
        }
    return sum / (portrait.width * portrait.height);
}

TEST(ThumbnailsDecode, RotatedSourceGivesUprightTiles) {
    auto decode = [](const char* file, std::uint32_t w, std::uint32_t h) {
        Thumbnails cache;
        cache.set_ffmpeg_path(real_tool("ffmpeg").string());
        cache.set_media(media(file), w, h, 3, 25, 0, "h264");
        Frames frames{cache};
        auto guard = std::chrono::steady_clock::now() + 60s;
        // A failed tile counts as ready as well and ends the loop with no texture; then, as after
        // the time limit, the empty image fails the size checks.
        while (frames.frame(0, 0, 0).first != 1) {
            if (std::chrono::steady_clock::now() > guard) break;
        }
        auto texture = cache.tile(0, 0);
        return texture ? preview_testing::fake(texture).image() : ports::Image{};
    };
    auto upright = decode("plain.mp4", 320, 240);
    auto turned = decode("rotated.mp4", 240, 320);  // the probe's display size
    // 80 x 320 / 240 = 106.7, rounded to 107 and then up to the even 108.
    ASSERT_EQ(std::pair(upright.width, upright.height), std::pair(108u, 80u));
    ASSERT_EQ(std::pair(turned.width, turned.height), std::pair(60u, 80u));
    ASSERT_EQ(turned.rgba.size(), 60u * 80 * 4);
    double right = turned_difference(upright, turned, true);
    double left = turned_difference(upright, turned, false);
    // The direction of the turn is left open: the better match must be close and the other more
    // than twice as far off, so a flat picture that fits both ways does not pass.
    EXPECT_LT(std::min(right, left), 20.0);
    EXPECT_GT(std::max(right, left), 2 * std::min(right, left));
}

}  // namespace
