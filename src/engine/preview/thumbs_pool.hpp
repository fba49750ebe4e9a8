// The thumbnail worker pool: a queue of decode jobs shared with 2 to 4
// detached workers, which send one result per tile. A job of one tile is a
// single grab; a longer job decodes its frames in one run.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <unordered_set>
#include <utility>
#include <vector>

#include "base/channel.hpp"
#include "platform/process.hpp"
#include "engine/preview/grab.hpp"
#include "engine/ports/gui_context.hpp"

namespace thumbs {

struct TileKey {
    std::uint32_t index = 0;
    std::uint8_t level = 0;
    friend bool operator==(const TileKey&, const TileKey&) = default;
    friend auto operator<=>(const TileKey&, const TileKey&) = default;
};

struct TileKeyHash {
    std::size_t operator()(const TileKey& key) const noexcept {
        return std::hash<std::uint64_t>{}((std::uint64_t(key.index) << 8) | key.level);
    }
};

// One unit of pool work: the tiles it fills, each with its frame offset
// counted from 0 at `time` (non-decreasing).
struct Job {
    std::vector<std::pair<TileKey, std::uint32_t>> frames;
    double time = 0;
    bool accurate = false;  // single-tile jobs; runs always seek exactly
};

struct PoolShared {
    std::mutex mutex;
    std::deque<Job> queue;  // guarded by mutex
    std::condition_variable signal;
    std::atomic<bool> stop{false};
};

// A tile's RGBA bytes at the pool's size, or none when its decode failed.
using TileResult = std::pair<TileKey, std::optional<std::vector<std::uint8_t>>>;

// The run of a job of several tiles: its frames picked by number from the
// job's time on, at the pool's size.
platform::ProcessSpec run_command(const std::filesystem::path& ffmpeg, const std::filesystem::path& media,
                                  const Job& job, std::uint32_t w, std::uint32_t h, double fps,
                                  const media::FrameTimes* times = nullptr);

// Decodes the job's frames (more than one entry) in one run and sends a tile
// result for every entry, unless it stops early. False when the worker should
// end: the pool was stopped or nobody takes results any more.
bool grab_run(const std::filesystem::path& ffmpeg, const std::filesystem::path& media, const Job& job,
              std::uint32_t w, std::uint32_t h, double fps, PoolShared& shared,
              const channel::Sender<TileResult>& results, ports::Context& context,
              std::chrono::milliseconds limit = grab::decode_time_limit,
              const media::FrameTimes* times = nullptr);

// Workers for a machine with this available parallelism (0: unknown).
unsigned worker_count(unsigned parallelism);

// `index`: the source's frame index where it cannot seek by key frame, else null.
void worker(std::shared_ptr<PoolShared> shared, channel::Sender<TileResult> results, std::filesystem::path ffmpeg,
            std::filesystem::path media, std::uint32_t w, std::uint32_t h, double fps,
            ports::ContextHandle context, std::shared_ptr<const media::FrameIndex> index = nullptr);

class Pool {
public:
    static Pool start(const std::filesystem::path& ffmpeg, const std::filesystem::path& media, std::uint32_t w,
                      std::uint32_t h, double fps, ports::ContextHandle context,
                      std::shared_ptr<const media::FrameIndex> index = nullptr);

    Pool(Pool&&) noexcept = default;
    Pool& operator=(Pool&& other) noexcept;
    Pool(const Pool&) = delete;
    Pool& operator=(const Pool&) = delete;
    // Stops the workers without waiting for them.
    ~Pool();

    channel::Receiver<TileResult> results;
    std::vector<TileKey> requested;
    std::shared_ptr<PoolShared> shared;
    std::unordered_set<TileKey, TileKeyHash> in_flight;

private:
    Pool() = default;
    void stop();
};

}  // namespace thumbs
