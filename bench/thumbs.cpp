// The thumbnail cache and the scrub decoder against the same ffmpeg runs made
// by hand.
//   ThumbnailLevels: every level from the whole file down to the finest, as
//     a zoom into the middle of the file asks for them: at each level the
//     tiles a strip of 16 shows around the middle (all of them while the
//     level has fewer), against the same grabs run directly by as many
//     threads as the pool has workers; "ratio" is cache time over direct
//     time, "tiles" the tiles filled.
//   ScrubLatency: from a far target to its fast (keyframe) picture and to its
//     exact one, against a bare fast and a bare exact grab of the same time.
// The file: $TOLVANEK_BENCH_MEDIA, else build/test-media/long1080.mp4 (the
// 10-minute 1080p file the tests make).
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <thread>
#include <vector>

#include "engine/media/media.hpp"
#include "bench_support.hpp"
#include "engine/media/probe.hpp"
#include "platform/process.hpp"
#include "engine/preview/scrub.hpp"
#include "engine/preview/thumbs.hpp"
#include "engine/preview/grab.hpp"

namespace thumbs {

// The tile size and failure count of the cache, which the figures need.
struct ThumbnailsInside {
    explicit ThumbnailsInside(Thumbnails& t) : width(t.width), height(t.height), failed(t.failed) {}
    std::uint32_t& width;
    std::uint32_t& height;
    std::uint64_t& failed;
};

}  // namespace thumbs

namespace {

using Clock = std::chrono::steady_clock;

using bench_support::WakingContext;

std::filesystem::path bench_file() { return bench_support::long_1080_file(); }

using bench_support::bare_grab;

std::optional<MediaInfo> probe(benchmark::State& state) {
    auto info = MediaInfo::probe(bench_file(), std::nullopt);
    if (!info) {
        state.SkipWithError(info.error().c_str());
        return std::nullopt;
    }
    return std::move(info.value());
}

// The tiles a strip of 16 shows at the level, centred on the middle.
std::pair<std::uint32_t, std::uint32_t> shown_tiles(std::uint8_t level) {
    const std::uint64_t count = thumbs::level_tiles(level);
    if (count <= 16) return {0, std::uint32_t(count - 1)};
    const std::uint64_t first = count / 2 - 8;
    return {std::uint32_t(first), std::uint32_t(first + 15)};
}

void ThumbnailLevels(benchmark::State& state) {
    auto info = probe(state);
    if (!info) return;
    const auto ffmpeg = media::resolve_tool("ffmpeg", std::nullopt);
    const unsigned workers = thumbs::worker_count(platform::processor_count());
    double cache_s = 0, bare_s = 0, tiles = 0;
    for (auto _ : state) {
        auto context = std::make_shared<WakingContext>();
        thumbs::Thumbnails cache;
        thumbs::ThumbnailsInside inside(cache);
        cache.set_media(info->path, info->width, info->height, info->duration, info->fps, info->start_delay,
                        info->video_codec);

        const std::uint8_t levels = cache.max_level + 1;
        tiles = 0;
        auto t0 = Clock::now();
        for (std::uint8_t level = 0; level < levels; ++level) {
            auto [first, last] = shown_tiles(level);
            tiles += last - first + 1;
            while (true) {
                auto [ready, total] = cache.request(level, first, last, context);
                if (ready == total) break;
                context->wait_for_frame();
                cache.poll(context);
            }
        }
        auto t1 = Clock::now();
        if (inside.failed != 0) {
            state.SkipWithError("a tile failed");
            break;
        }

        // The same grabs, level after level, by as many threads.
        for (std::uint8_t level = 0; level < levels; ++level) {
            auto [first, last] = shown_tiles(level);
            std::vector<platform::ProcessSpec> grabs;
            bool accurate = thumbs::level_span(cache.duration, level) < 4;
            for (auto offset : thumbs::request_order(first, last))
                grabs.push_back(grab::grab_command(ffmpeg, info->path, cache.tile_time({first + offset, level}),
                                                     inside.width, inside.height, accurate, true, grab::rgba));
            std::atomic<std::size_t> next{0};
            std::vector<std::thread> threads;
            for (unsigned w = 0; w < workers; ++w)
                threads.emplace_back([&] {
                    for (std::size_t i; (i = next++) < grabs.size();) benchmark::DoNotOptimize(bare_grab(grabs[i]));
                });
            for (auto& thread : threads) thread.join();
        }
        auto t2 = Clock::now();
        cache_s += std::chrono::duration<double>(t1 - t0).count();
        bare_s += std::chrono::duration<double>(t2 - t1).count();
        state.SetIterationTime(std::chrono::duration<double>(t1 - t0).count());
    }
    state.counters["cache_ms"] = benchmark::Counter(cache_s * 1000, benchmark::Counter::kAvgIterations);
    state.counters["bare_ms"] = benchmark::Counter(bare_s * 1000, benchmark::Counter::kAvgIterations);
    state.counters["ratio"] = bare_s > 0 ? cache_s / bare_s : 0;
    state.counters["workers"] = workers;
    state.counters["tiles"] = tiles;
}
BENCHMARK(ThumbnailLevels)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(2);

void ScrubLatency(benchmark::State& state) {
    auto info = probe(state);
    if (!info) return;
    const auto ffmpeg = media::resolve_tool("ffmpeg", std::nullopt);
    auto context = std::make_shared<WakingContext>();
    scrub::ScrubDecoder decoder;
    decoder.set_media(info->path, info->width, info->height, info->duration, info->fps, info->start_delay);

    double fast_s = 0, exact_s = 0, bare_fast_s = 0, bare_exact_s = 0;
    double target = 0;
    for (auto _ : state) {
        // Far from the last frame: the fast picture comes first.
        target = std::fmod(target + 97.3, std::fmax(info->duration - 1, 1.0));
        auto t0 = Clock::now();
        decoder.chase(target, std::nullopt, context);
        Clock::time_point fast{}, exact{};
        auto guard = t0 + std::chrono::seconds(30);
        while (exact == Clock::time_point{} && Clock::now() < guard) {
            context->wait_for_frame();
            decoder.poll(context);
            if (fast == Clock::time_point{} && decoder.frame_for(target)) fast = Clock::now();
            if (decoder.exact_at(target)) exact = Clock::now();
        }
        if (exact == Clock::time_point{}) {
            state.SkipWithError("no exact frame");
            break;
        }
        auto t1 = Clock::now();
        bare_grab(grab::grab_command(ffmpeg, info->path, target, info->width, info->height, false, false,
                                       grab::rgba));
        auto t2 = Clock::now();
        bare_grab(grab::grab_command(ffmpeg, info->path, target, info->width, info->height, true, false,
                                       grab::rgba));
        auto t3 = Clock::now();
        fast_s += std::chrono::duration<double>(fast - t0).count();
        exact_s += std::chrono::duration<double>(exact - t0).count();
        bare_fast_s += std::chrono::duration<double>(t2 - t1).count();
        bare_exact_s += std::chrono::duration<double>(t3 - t2).count();
        state.SetIterationTime(std::chrono::duration<double>(exact - t0).count());
    }
    using benchmark::Counter;
    state.counters["fast_ms"] = Counter(fast_s * 1000, Counter::kAvgIterations);
    state.counters["exact_ms"] = Counter(exact_s * 1000, Counter::kAvgIterations);
    state.counters["bare_fast_ms"] = Counter(bare_fast_s * 1000, Counter::kAvgIterations);
    state.counters["bare_exact_ms"] = Counter(bare_exact_s * 1000, Counter::kAvgIterations);
    state.counters["fast_ratio"] = bare_fast_s > 0 ? fast_s / bare_fast_s : 0;
    // The exact picture follows the fast one: compare with both bare grabs.
    state.counters["exact_ratio"] = bare_fast_s + bare_exact_s > 0 ? exact_s / (bare_fast_s + bare_exact_s) : 0;
}
BENCHMARK(ScrubLatency)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

}  // namespace
