// The timeline thumbnail cache: a pyramid of small pictures of the source,
// filled in the background by the worker pool, coarse tiles first. Level L
// cuts the duration into 2^L equal spans; each tile shows the frame at the
// centre of its span. Everything here runs on the GUI thread.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "engine/preview/thumbs_pool.hpp"
#include "engine/ports/gui_context.hpp"

namespace thumbs {

// 2^level, saturating at the largest 64-bit value.
std::uint64_t level_tiles(std::uint8_t level);
// The stretch of the source one tile of the level covers.
double level_span(double duration, std::uint8_t level);

// 2 below 3, else rounded up to an even number.
std::uint32_t even_size(std::uint64_t x);
// The thumbnail size for a wanted height and a source size (0 x 0: unknown).
std::pair<std::uint32_t, std::uint32_t> thumbnail_size(std::uint32_t target_height, std::uint32_t source_width,
                                                       std::uint32_t source_height);
// The wanted thumbnail height for the filmstrip's scale: 80, 120, 160, ...
std::uint32_t target_height_for(float scale);
// The finest level that has no more tiles than the source has frames.
std::uint8_t max_level_for(double duration, double fps);
// How many tiles the cache keeps at a wanted height.
std::size_t tile_cap(std::uint32_t target_height);
// Codecs whose every frame is a keyframe: a run saves nothing on them.
bool is_intra_only(std::string_view codec);

// The offsets from `first` in the order they are asked for: both ends, then
// the midpoints of a breadth-first bisection, so a strip fills coarse to fine.
std::vector<std::uint32_t> request_order(std::uint32_t first, std::uint32_t last);

// What plan_jobs needs to know of the source.
struct Timing {
    double duration = 0;
    double fps = 25;
    double start = 0;
    double tile_time(TileKey key) const;
};

// The pool jobs for the tiles to do (all of one level, in priority order):
// single grabs, or runs of neighbouring tiles of at most about 4 s each.
std::vector<Job> plan_jobs(const std::vector<TileKey>& to_do, const Timing& timing, bool runs);

struct Tile {
    ports::TextureHandle texture;  // null when the decode failed
    std::uint64_t last_used = 0;
    std::uint32_t height = 0;  // the thumbnail height it was decoded at
    // A decode at this larger height failed; the picture above is kept and
    // not asked for again at this height.
    std::uint32_t failed_height = 0;
};

// A substitute picture for the preview.
struct NearPicture {
    ports::TextureHandle texture;
    double time = 0;     // the time the picture shows
    bool exact = false;  // decoded with an accurate seek
};

class Thumbnails {
public:
    Thumbnails() = default;
    Thumbnails(Thumbnails&&) noexcept = default;
    Thumbnails& operator=(Thumbnails&&) noexcept = default;
    Thumbnails(const Thumbnails&) = delete;
    Thumbnails& operator=(const Thumbnails&) = delete;

    // `index`: the source's frame index where it cannot seek by key frame, else null.
    void set_media(std::filesystem::path path, std::uint32_t source_width, std::uint32_t source_height,
                   double duration, double fps, double start, std::string_view codec,
                   std::shared_ptr<const media::FrameIndex> index = nullptr);
    // The filmstrip's height in points divided by 46.
    void set_scale(float scale);
    void set_ffmpeg_path(std::optional<std::string> path);
    bool has_media() const { return media.has_value(); }
    const std::optional<std::string>& configured_ffmpeg() const { return ffmpeg_path; }
    void clear();

    // Plans the decoding of the missing tiles first..=last of the level;
    // answers (ready, total).
    std::pair<std::uint64_t, std::uint64_t> request(std::uint8_t level, std::uint32_t first, std::uint32_t last,
                                                    const ports::ContextHandle& context);
    // Turns up to 6 finished tiles into textures.
    void poll(const ports::ContextHandle& context);

    // The tile's texture, else its nearest decoded ancestor's; null for none.
    ports::TextureHandle tile(std::uint32_t index, std::uint8_t level);
    std::optional<NearPicture> picture_near(double time, std::uint8_t level);
    ports::TextureHandle texture_near(double time, std::uint8_t level);
    // The tiles of the level between two times, inclusive.
    std::pair<std::uint32_t, std::uint32_t> tiles_between(std::uint8_t level, double t0, double t1) const;
    void evict();

    double tile_time(TileKey key) const { return timing().tile_time(key); }
    // Tiles queued or being decoded, for the interface.
    std::size_t in_flight_count() const { return pool ? pool->in_flight.size() : 0; }

    double duration = 0;
    std::uint32_t source_width = 0, source_height = 0;
    std::uint8_t max_level = 0;

private:
    // Tests look at the working state through this friend of theirs.
    friend struct ThumbnailsInside;

    Timing timing() const { return {duration, fps, start}; }
    bool wanted(TileKey key) const;
    // The first decoded tile on the path from the key up to level 0, marked
    // as used; null when there is none.
    std::pair<TileKey, Tile*> decoded_on_path(TileKey key);

    std::optional<Pool> pool;
    std::optional<std::string> ffmpeg_path;
    std::optional<std::filesystem::path> media;
    std::shared_ptr<const media::FrameIndex> index;
    std::unordered_map<TileKey, Tile, TileKeyHash> tiles;
    double fps = 25;
    double start = 0;
    std::uint64_t generation = 0;
    std::uint32_t width = 0, height = 0;  // of a tile, in pixels
    std::uint64_t tick = 0;
    std::uint64_t loaded = 0, failed = 0;
    std::uint32_t target_height = 80;
    bool runs = true;
};

}  // namespace thumbs
