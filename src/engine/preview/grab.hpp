// Frame grabs and decode runs: every picture the preview shows or measures
// is asked of ffmpeg as raw pixels on a pipe. Knows nothing of tiles or pools.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/channel.hpp"
#include "engine/media/frame_index.hpp"
#include "platform/process.hpp"

namespace grab {

using Bytes = std::vector<std::uint8_t>;

struct PixelFormat {
    std::string_view name;
    std::uint32_t bytes_per_pixel;
};
inline constexpr PixelFormat rgba{"rgba", 4};
inline constexpr PixelFormat gray{"gray", 1};

// A single grab is killed this long after it started; a run after this long
// without a frame.
inline constexpr std::chrono::milliseconds decode_time_limit{20'000};
inline constexpr std::chrono::milliseconds poll_step{15};
// How long a worker waits for a source's frame index before it decodes from
// the start instead.
inline constexpr std::chrono::milliseconds index_wait_limit{30'000};

// The program, priority and pipes of every decode: raw frames on stdout,
// nothing on stdin, stderr dropped. Background decodes run below normal.
platform::ProcessSpec decode_spec(const std::filesystem::path& ffmpeg, bool background);

// The input seek before -i: none at time 0 (a raw H.264 stream gives no frame
// after "-ss 00:00:00.000"); negative and NaN times count as 0.
std::vector<std::string> seek_args(double t);

// How a decode opens its source to start exactly at time t.
struct Opening {
    std::vector<std::string> input;  // the arguments before -i
    std::string trim;                // the filter that drops the frames before t, with its comma; or empty
    double lead = 0;                 // seconds decoded before t: an input -t grows by it
};
// Without frame times (a source that seeks by key frame): "-ss t", as ever.
// With them: an input seek before the key frame at or before t and a trim at
// t. Times stay in the container's clock (-copyts): without it, ffmpeg counts
// MPEG-TS times from the first picture when there is no -ss, and from the
// container's start when there is one. A raw stream is decoded from its first
// frame and trimmed from there. At time 0 the decode simply starts at the
// beginning.
Opening opening(const media::FrameTimes* times, double t);

// The time a fast grab shows: t itself without frame times (the input seek
// finds the key frame); with them, the key frame at or before t, else the
// first one; with no key frame known, t.
double fast_time(const media::FrameTimes* times, double t);

// The times a worker decodes by: none without an index; else the index's,
// waited for (a decode from the start when the wait ends first).
const media::FrameTimes* times_of(const std::shared_ptr<const media::FrameIndex>& index,
                                  const std::atomic<bool>& cancel,
                                  std::chrono::milliseconds limit = index_wait_limit);

// The command lines.
// `times` are the source's frame times where it cannot seek by key frame, else null.
platform::ProcessSpec grab_command(const std::filesystem::path& ffmpeg, const std::filesystem::path& media, double t,
                                   std::uint32_t w, std::uint32_t h, bool accurate, bool background,
                                   PixelFormat format, const media::FrameTimes* times = nullptr);
platform::ProcessSpec luma_run_command(const std::filesystem::path& ffmpeg, const std::filesystem::path& media,
                                       double start, double span, std::uint64_t count, std::uint32_t w,
                                       std::uint32_t h, std::uint64_t threads,
                                       const media::FrameTimes* times = nullptr);

// One frame at time t, exactly w * h * bytes-per-pixel bytes, or none.
// Blocks until ffmpeg has ended or was killed (on cancel, or at the limit).
std::optional<Bytes> grab(const std::filesystem::path& ffmpeg, const std::filesystem::path& media, double t,
                          std::uint32_t w, std::uint32_t h, bool accurate, bool background, PixelFormat format,
                          const std::atomic<bool>& cancel,
                          std::chrono::milliseconds limit = decode_time_limit,
                          const media::FrameTimes* times = nullptr);
std::optional<Bytes> grab_frame(const std::filesystem::path& ffmpeg, const std::filesystem::path& media, double t,
                                std::uint32_t w, std::uint32_t h, bool accurate, bool background,
                                const std::atomic<bool>& cancel);
std::optional<Bytes> grab_luma(const std::filesystem::path& ffmpeg, const std::filesystem::path& media, double t,
                               std::uint32_t w, std::uint32_t h, bool accurate, bool background,
                               const std::atomic<bool>& cancel);

// `count` gray frames spread evenly over start..start+span, each handed to
// `consume` on the calling thread. Returns how many arrived.
std::uint64_t grab_luma_run(const std::filesystem::path& ffmpeg, const std::filesystem::path& media, double start,
                            double span, std::uint64_t count, std::uint32_t w, std::uint32_t h,
                            std::uint64_t threads, const std::atomic<bool>& cancel,
                            const std::function<void(const Bytes&)>& consume,
                            std::chrono::milliseconds limit = decode_time_limit,
                            const media::FrameTimes* times = nullptr);

// Reader thread bodies. capture_stdout sends one buffer of whatever was read;
// stream_stdout sends one buffer per whole frame (on a channel of capacity 1).
void capture_stdout(platform::Pipe pipe, std::size_t expected, channel::Sender<Bytes> sender);
void stream_stdout(platform::Pipe pipe, std::size_t frame_size, channel::Sender<Bytes> sender);

// Starts stream_stdout on the child's stdout on a thread of its own; the
// channel holds one frame.
channel::Receiver<Bytes> start_stream(platform::Child& child, std::size_t frame_size);

}  // namespace grab
