/*
 * Chooses which small pictures of a source to decode, hands them to a worker pool as jobs and
 * keeps the results as textures keyed by index and level. request() sorts a range into priority
 * order, drops tiles that need no decode and replaces the pool's queue with the jobs plan_jobs()
 * makes. poll() collects finished pictures and advances the tick that dates each use; evict()
 * drops the oldest by that date. Lookups climb to coarser levels when a tile has no picture.
 * Workers keep the path, size and ffmpeg they were started with, so a change to one of these drops
 * the pool.
 */
#include "engine/preview/thumbs.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <deque>
#include <limits>
#include <mutex>

#include <fmt/format.h>

#include "engine/preview/frame_numbers.hpp"
#include "engine/media/media.hpp"
#include "base/text.hpp"

namespace thumbs {

namespace {

// Bounds the textures made in one poll; further results wait in the channel for the next one.
constexpr std::size_t tiles_per_poll = 6;
// A tile that spans less than this is decoded with the accurate seek, and picture_near() calls its
// picture exact by the same bound.
constexpr double accurate_below = 4.0;  // seconds per tile
// Only below this span are neighbouring tiles joined into runs; from 0.5 s up each tile is a job
// of its own.
constexpr double runs_below = 0.5;      // seconds per tile
constexpr double longest_run_seconds = 4.0;
constexpr std::uint32_t u32_max = std::numeric_limits<std::uint32_t>::max();

// The highest index of the level that a 32-bit index can name.
std::uint32_t last_index(std::uint8_t level) {
    // The count is at least 1, so the subtraction cannot wrap. Level 3 gives 7; from level 32 on
    // the answer stays at the 32-bit maximum.
    std::uint64_t count = level_tiles(level);
    return static_cast<std::uint32_t>(std::min<std::uint64_t>(count - 1, u32_max));
}

// floor(v), clamped to lo..hi; NaN gives lo.
std::uint32_t clamped_index(double v, std::uint32_t lo, std::uint32_t hi) {
    // The clamp works on 64 bits, so a value beyond 32 bits ends at hi instead of wrapping round
    // to a small index. Callers must keep lo <= hi, as std::clamp demands.
    std::uint64_t n = numeric::saturate<std::uint64_t>(std::floor(v));
    return static_cast<std::uint32_t>(std::clamp<std::uint64_t>(n, lo, hi));
}

}  // namespace

std::uint64_t level_tiles(std::uint8_t level) {
    // Shifting a 64-bit value by 64 or more is undefined, hence the separate case.
    return level >= 64 ? std::numeric_limits<std::uint64_t>::max() : std::uint64_t(1) << level;
}

double level_span(double duration, std::uint8_t level) {
    return duration / static_cast<double>(level_tiles(level));
}

std::uint32_t even_size(std::uint64_t x) {
    if (x < 3) return 2;
    std::uint64_t rounded = (x + 1) & ~std::uint64_t(1);
    // The cap is the largest even 32-bit number, so the result stays even at the top of the range
    // too.
    return static_cast<std::uint32_t>(std::min<std::uint64_t>(rounded, u32_max - 1));
}

// The height never exceeds the source's, apart from the rounding to even, and the width follows
// the source's proportions. For 1920 x 1080 and a target of 80 the width is 142.2, rounded to 142.
std::pair<std::uint32_t, std::uint32_t> thumbnail_size(std::uint32_t target_height, std::uint32_t source_width,
                                                       std::uint32_t source_height) {
    if (source_width != 0 && source_height != 0) {
        std::uint32_t h = even_size(std::min(target_height, source_height));
        double w = std::round(double(h) * double(source_width) / double(source_height));
        return {even_size(numeric::saturate<std::uint32_t>(w)), h};
    }
    // With an unknown source size the picture is taken as 16:9: a target of 120 gives 213, made
    // even as 214.
    return {even_size(std::uint64_t(target_height) * 16 / 9), even_size(target_height)};
}

std::uint32_t target_height_for(float scale) {
    // NaN and scales below 1 count as 1, so the result is at least 80.
    double s = std::isnan(scale) ? 1.0 : std::fmax(double(scale), 1.0);
    // Half steps of the scale are worth 40 pixels each: 1.3 gives round(2.6) = 3 steps, so 120.
    // Small changes of scale thus keep the same height and the tiles stay valid.
    std::uint64_t steps = numeric::saturate<std::uint32_t>(std::round(s * 2.0));
    // The largest multiple of 40 that fits, so the height stays even.
    std::uint64_t target = std::min<std::uint64_t>(steps * 40, u32_max / 40 * 40);
    return target < 81 ? 80 : static_cast<std::uint32_t>(target);
}

// Rates below 1 count as 1, and the level is capped at 24. 10 s at 25 fps are 250 frames; log2 is
// 7.97, so level 7 with its 128 tiles.
std::uint8_t max_level_for(double duration, double fps) {
    double frames = duration * std::fmax(fps, 1.0);
    if (std::isnan(frames) || frames < 2) return 0;
    double level = std::clamp(std::floor(std::log2(frames)), 0.0, 255.0);
    return static_cast<std::uint8_t>(std::min(level, 24.0));
}

// The count falls with the square of the height, so the pixels held stay roughly constant: 1000
// tiles at 80, 444 at 120, 250 at 160. From 320 up the floor of 64 applies.
std::size_t tile_cap(std::uint32_t target_height) {
    double ratio = std::fmax(double(target_height), 80.0) / 80.0;
    auto cap = numeric::saturate<std::size_t>(std::floor(1000.0 / (ratio * ratio)));
    return std::max<std::size_t>(cap, 64);
}

bool is_intra_only(std::string_view codec) {
    static constexpr std::array<std::string_view, 18> names{
        "hap",   "png",    "ffv1",    "cfhd",    "v210",     "v410",     "r210",     "dnxhd",   "mjpeg",
        "ljpeg", "prores", "mjpegb", "huffyuv", "ffvhuff", "utvideo", "jpeg2000", "magicyuv", "rawvideo"};
    return std::find(names.begin(), names.end(), codec) != names.end();
}

// Needs first <= last, or the subtraction wraps; request() checks this. Each offset from 0 to n
// comes out once: for 10 to 14 the order is 0, 4, 2, 1, 3.
std::vector<std::uint32_t> request_order(std::uint32_t first, std::uint32_t last) {
    std::uint32_t n = last - first;
    std::vector<std::uint32_t> order{0};
    if (n == 0) return order;
    order.push_back(n);
    // Each midpoint is strictly inside its own interval, so none repeats.
    std::deque<std::pair<std::uint32_t, std::uint32_t>> pending{{0, n}};
    while (!pending.empty()) {
        auto [lo, hi] = pending.front();
        pending.pop_front();
        // An interval without an inner point ends here. The sums are done in 64 bits because two
        // large 32-bit ends would overflow.
        if (std::uint64_t(lo) + 1 >= hi) continue;
        std::uint32_t mid = static_cast<std::uint32_t>((std::uint64_t(lo) + hi) / 2);
        order.push_back(mid);
        pending.emplace_back(lo, mid);
        pending.emplace_back(mid, hi);
    }
    return order;
}

// For 10 s at level 2 the span is 2.5 s, so tile 1 shows 1.5 * 2.5 = 3.75 s. The centre is held at
// or before the time last_frame_time() gives.
double Timing::tile_time(TileKey key) const {
    double span = level_span(duration, key.level);
    return std::fmin((double(key.index) + 0.5) * span, last_frame_time(duration, fps));
}

// The span is read from the first key alone, so keys of mixed levels would be timed and grouped
// wrongly. Jobs come out in the order of their most wanted tile, because the workers take them
// from the front.
std::vector<Job> plan_jobs(const std::vector<TileKey>& to_do, const Timing& timing, bool runs) {
    std::vector<Job> jobs;
    if (to_do.empty()) return jobs;
    double span = level_span(timing.duration, to_do.front().level);
    bool accurate = span < accurate_below;
    // Runs number frames at the source's rate, which must be a real one.
    bool usable_rate = timing.fps > 0 && std::isfinite(timing.fps);
    // The comparison is negated so that a NaN span also ends up with single grabs.
    if (!runs || !usable_rate || !(span < runs_below)) {
        for (const auto& key : to_do) jobs.push_back({{{key, 0}}, timing.tile_time(key), accurate});
        return jobs;
    }

    // Sorting by index below loses the order of the wishes, so each key's position is kept here.
    std::unordered_map<TileKey, std::size_t, TileKeyHash> priority;
    for (std::size_t i = 0; i < to_do.size(); ++i) priority.emplace(to_do[i], i);
    std::vector<TileKey> sorted = to_do;
    std::sort(sorted.begin(), sorted.end(), [](TileKey a, TileKey b) { return a.index < b.index; });

    // The number of tiles in one run: a span of 0.25 s allows 16.
    std::uint64_t longest = std::max<std::uint64_t>(numeric::saturate<std::uint64_t>(std::floor(longest_run_seconds / span)), 1);
    std::vector<std::vector<TileKey>> groups;
    for (const auto& key : sorted) {
        // A gap or a full group starts a new one: 3, 4, 5, 9 become {3, 4, 5} and {9}. Adding in
        // 64 bits keeps the highest index from wrapping to 0.
        if (!groups.empty() && groups.back().size() < longest && key.index == std::uint64_t(groups.back().back().index) + 1)
            groups.back().push_back(key);
        else
            groups.push_back({key});
    }
    // A group ranks as high as its most urgent tile, the one with the lowest position.
    auto first_wanted = [&](const std::vector<TileKey>& group) {
        std::size_t best = std::numeric_limits<std::size_t>::max();
        for (const auto& key : group) best = std::min(best, priority.at(key));
        return best;
    };
    std::stable_sort(groups.begin(), groups.end(),
                     [&](const auto& a, const auto& b) { return first_wanted(a) < first_wanted(b); });

    for (const auto& group : groups) {
        Job job;
        job.time = timing.tile_time(group.front());
        job.accurate = true;
        // A run opens at its first tile's time, so frames are counted from that one. At 24 fps,
        // tiles 0.25 s apart lie about 6 frames apart.
        std::int64_t base = frame_index_at(job.time, timing.start, timing.fps);
        for (const auto& key : group) {
            // Tiles narrower than a frame can share an offset; grab_run() then gives one picture
            // to all of them.
            std::int64_t offset = frame_index_at(timing.tile_time(key), timing.start, timing.fps) - base;
            offset = std::clamp<std::int64_t>(offset, 0, u32_max);
            job.frames.emplace_back(key, static_cast<std::uint32_t>(group.size() == 1 ? 0 : offset));
        }
        jobs.push_back(std::move(job));
    }
    return jobs;
}

void Thumbnails::set_media(std::filesystem::path path, std::uint32_t new_source_width,
                           std::uint32_t new_source_height, double new_duration, double new_fps, double new_start,
                           std::string_view codec, std::shared_ptr<const media::FrameIndex> new_index) {
    // The old pool goes first, and its unread results with it, so that no picture of the former
    // source can land among the new tiles.
    pool.reset();
    media.reset();
    index = std::move(new_index);
    tiles.clear();
    loaded = failed = 0;
    // Indices and levels repeat from source to source; the generation in the texture name tells
    // them apart.
    ++generation;
    // A negative or NaN duration becomes 0. Spans are then 0 too, for which picture_near() finds
    // nothing and tiles_between() answers {0, 0}.
    duration = std::fmax(new_duration, 0.0);
    fps = new_fps;
    start = new_start;
    runs = !is_intra_only(codec);
    source_width = new_source_width;
    source_height = new_source_height;
    std::tie(width, height) = thumbnail_size(target_height, source_width, source_height);
    max_level = max_level_for(duration, fps);
    media = std::move(path);
}

void Thumbnails::set_scale(float scale) {
    std::uint32_t target = target_height_for(scale);
    if (target == target_height) return;
    target_height = target;
    // Without a source only the height is remembered; set_media() works out the size from it.
    if (!media) return;
    auto size = thumbnail_size(target_height, source_width, source_height);
    // A source 60 pixels high gives the same size at 80 and at 120, so the pool and its work can
    // go on.
    if (size == std::pair{width, height}) return;
    std::tie(width, height) = size;
    // poll() labels the bytes with the current width and height, so results of the old size must
    // not reach it.
    pool.reset();
    // Tiles of the old size stay on screen until their replacements arrive.
    evict();
}

void Thumbnails::set_ffmpeg_path(std::optional<std::string> path) {
    if (path == ffmpeg_path) return;
    ffmpeg_path = std::move(path);
    pool.reset();
    // Tiles without a picture are failures of the former ffmpeg; once forgotten they are wanted
    // again. Existing pictures stay, but may be retried at a larger height.
    std::erase_if(tiles, [](const auto& entry) { return !entry.second.texture; });
    for (auto& [key, tile] : tiles) tile.failed_height = 0;
    // Zeroing the counters also lifts the stop in request() after four failures without a success.
    loaded = failed = 0;
}

// The ffmpeg path and the target height survive for the next set_media().
void Thumbnails::clear() {
    pool.reset();
    media.reset();
    index.reset();
    duration = 0;
    tiles.clear();
    loaded = failed = 0;
}

// An unknown tile is wanted, one that failed without a picture is not. A picture made at 80 is
// wanted again at 120; if that fails, it is left alone until the height grows further, say to 160.
bool Thumbnails::wanted(TileKey key) const {
    auto found = tiles.find(key);
    if (found == tiles.end()) return true;
    const Tile& tile = found->second;
    return tile.texture && tile.height < height && tile.failed_height < height;
}

std::pair<std::uint64_t, std::uint64_t> Thumbnails::request(std::uint8_t level, std::uint32_t first,
                                                            std::uint32_t last,
                                                            const ports::ContextHandle& context) {
    if (first > last) return {0, 0};  // an empty range, not four billion tiles
    std::uint64_t total = std::uint64_t(last) - first + 1;
    std::vector<TileKey> wanted_keys;
    for (std::uint32_t offset : request_order(first, last)) {
        TileKey key{first + offset, level};
        if (wanted(key)) wanted_keys.push_back(key);
    }
    // Ready means that no decode is wanted, so failed tiles count too, while queued tiles and
    // pictures of a smaller size do not.
    const std::pair<std::uint64_t, std::uint64_t> answer{total - wanted_keys.size(), total};

    if (!media) return answer;
    // No workers are started for nothing. With a running pool an empty wish may go on, to withdraw
    // queued jobs that nobody needs now.
    if (!pool && wanted_keys.empty()) return answer;
    // An unchanged wish leaves the queue alone, which keeps repeated calls cheap.
    if (pool && pool->requested == wanted_keys) return answer;
    if (loaded == 0 && failed >= 4) return answer;

    if (!pool)
        pool = Pool::start(media::resolve_tool("ffmpeg", ffmpeg_path), *media, width, height, fps, context, index);
    pool->requested = wanted_keys;

    std::vector<Job> jobs;
    {
        // Held from the withdrawal to the refill, so that no worker can take a job whose keys have
        // just been released.
        std::lock_guard lock(pool->shared->mutex);
        for (const auto& job : pool->shared->queue)
            for (const auto& [key, offset] : job.frames) pool->in_flight.erase(key);
        pool->shared->queue.clear();

        std::vector<TileKey> to_do;
        // Keys still in flight belong to jobs a worker has taken or to results not yet polled; the
        // failed insert keeps them from being decoded twice.
        for (const auto& key : wanted_keys)
            if (pool->in_flight.insert(key).second) to_do.push_back(key);
        jobs = plan_jobs(to_do, timing(), runs);
        for (auto& job : jobs) pool->shared->queue.push_back(std::move(job));
        pool->shared->signal.notify_all();
    }
    return answer;
}

void Thumbnails::poll(const ports::ContextHandle& context) {
    // Counts even without a pool, because lookups date their tiles by it.
    ++tick;
    if (!pool) return;
    std::vector<TileResult> taken;
    bool closed = false;
    while (taken.size() < tiles_per_poll) {
        auto received = pool->results.try_recv();
        if (!received.has_value()) {
            // Closed means that the workers have all ended and nothing is left to read.
            closed = received.closed();
            break;
        }
        taken.push_back(std::move(*received.value));
    }
    for (const auto& [key, bytes] : taken) pool->in_flight.erase(key);

    for (auto& [key, bytes] : taken) {
        if (bytes) {
            ports::Image image{width, height, std::move(*bytes)};
            auto texture = context->load_texture(fmt::format("tile_{}_{}_{}", generation, key.level, key.index), image);
            ++loaded;
            tiles[key] = Tile{std::move(texture), tick, height, 0};
            continue;
        }
        ++failed;
        auto found = tiles.find(key);
        if (found != tiles.end() && found->second.texture) {
            // A larger re-decode failed: keep the good smaller picture.
            found->second.failed_height = height;
            found->second.last_used = tick;
        } else {
            tiles[key] = Tile{nullptr, tick, height, 0};
        }
    }

    // Dropping a closed pool lets the next request() start a new one. After four failures without
    // a success, request() refuses to until the counters are reset.
    if (closed || (loaded == 0 && failed > 3)) pool.reset();
    evict();
}

void Thumbnails::evict() {
    std::size_t cap = tile_cap(target_height);
    if (tiles.size() <= cap) return;
    struct Age {
        std::uint64_t last_used;
        TileKey key;
    };
    std::vector<Age> ages;
    ages.reserve(tiles.size());
    for (const auto& [key, tile] : tiles) ages.push_back({tile.last_used, key});
    // Tiles used in the same tick are ordered by index and level, so the choice does not depend on
    // the hash map's order.
    std::sort(ages.begin(), ages.end(), [](const Age& a, const Age& b) {
        return std::tie(a.last_used, a.key.index, a.key.level) < std::tie(b.last_used, b.key.index, b.key.level);
    });
    // Goes down to nine tenths, so that the next new tile does not evict again: with a cap of
    // 1000, 1001 tiles shrink to 900.
    std::size_t keep = cap * 9 / 10;
    for (std::size_t i = 0; i + keep < ages.size(); ++i) tiles.erase(ages[i].key);
    // An evicted tile may belong to the last wish; forgetting that wish makes the next request()
    // plan afresh.
    if (pool) pool->requested.clear();
}

// Halving the index gives the parent: tile 5 of level 3 leads to 2, 1 and 0 on levels 2, 1 and 0.
// The key returned is that of the tile found, not the one asked for. The pointer holds until that
// tile is erased.
std::pair<TileKey, Tile*> Thumbnails::decoded_on_path(TileKey key) {
    if (tiles.empty()) return {key, nullptr};
    while (true) {
        auto found = tiles.find(key);
        if (found != tiles.end() && found->second.texture) {
            found->second.last_used = tick;
            return {key, &found->second};
        }
        if (key.level == 0) return {key, nullptr};
        key = {key.index >> 1, std::uint8_t(key.level - 1)};
    }
}

ports::TextureHandle Thumbnails::tile(std::uint32_t index, std::uint8_t level) {
    Tile* found = decoded_on_path({index, level}).second;
    return found ? found->texture : nullptr;
}

std::optional<NearPicture> Thumbnails::picture_near(double time, std::uint8_t level) {
    double span = level_span(duration, level);
    if (!(span > 0)) return std::nullopt;
    auto [key, found] = decoded_on_path({clamped_index(time / span, 0, last_index(level)), level});
    if (!found) return std::nullopt;
    // Time and exactness come from the tile found, which may be a coarser one than asked for.
    return NearPicture{found->texture, tile_time(key), level_span(duration, key.level) < accurate_below};
}

ports::TextureHandle Thumbnails::texture_near(double time, std::uint8_t level) {
    auto picture = picture_near(time, level);
    return picture ? picture->texture : nullptr;
}

std::pair<std::uint32_t, std::uint32_t> Thumbnails::tiles_between(std::uint8_t level, double t0, double t1) const {
    double span = level_span(duration, level);
    if (!(span > 0)) return {0, 0};
    std::uint32_t top = last_index(level);
    std::uint32_t first = clamped_index(t0 / span, 0, top);
    // Subtracting 1 after rounding up leaves out a tile that only begins at t1: with spans of 2.5
    // s, 2.5 to 5 is tile 1 alone. The lower bound keeps last from falling below first.
    std::uint32_t last = clamped_index(std::ceil(t1 / span) - 1, first, top);
    return {first, last};
}

}  // namespace thumbs
