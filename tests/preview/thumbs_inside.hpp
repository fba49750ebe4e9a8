// The thumbnail cache's working state for the tests.
#pragma once

#include "engine/preview/thumbs.hpp"

namespace thumbs {

// The cache's working state, which the tests watch and set up.
struct ThumbnailsInside {
    explicit ThumbnailsInside(Thumbnails& t)
        : pool(t.pool), media(t.media), tiles(t.tiles), fps(t.fps), generation(t.generation), width(t.width),
          height(t.height), tick(t.tick), loaded(t.loaded), failed(t.failed), target_height(t.target_height),
          runs(t.runs) {}
    std::optional<Pool>& pool;
    std::optional<std::filesystem::path>& media;
    std::unordered_map<TileKey, Tile, TileKeyHash>& tiles;
    double& fps;
    std::uint64_t& generation;
    std::uint32_t& width;
    std::uint32_t& height;
    std::uint64_t& tick;
    std::uint64_t& loaded;
    std::uint64_t& failed;
    std::uint32_t& target_height;
    bool& runs;
};

inline ThumbnailsInside inside(Thumbnails& t) { return ThumbnailsInside(t); }
inline ThumbnailsInside inside(const Thumbnails& t) { return ThumbnailsInside(const_cast<Thumbnails&>(t)); }

}  // namespace thumbs
