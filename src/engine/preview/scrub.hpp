// The scrub decoder: the frame under a dragged playhead, one decode at a
// time, always toward the latest target. A far target is shown fast (the
// keyframe before it), then exactly. GUI thread only.
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/channel.hpp"
#include "engine/media/frame_index.hpp"
#include "engine/ports/gui_context.hpp"

namespace scrub {

using Bytes = std::vector<std::uint8_t>;

// The mean of every n x n block of an RGBA picture, rounded to nearest:
// (width / n) x (height / n) pixels; the leftover edge is ignored.
Bytes box_downscale(const Bytes& rgba, std::uint64_t width, std::uint64_t height, std::uint32_t n);

// The width of the reduced picture of the timeline's pop-up.
inline constexpr std::uint32_t small_width = 260;
// Targets closer than this to what is on screen are decoded exactly at once.
inline constexpr double near_seconds = 1.5;

struct ScrubFrame {
    ports::TextureHandle full;   // "scrub_full", the source's size
    ports::TextureHandle small;  // "scrub_small", reduced by the factor
    double time = 0;               // the target it was decoded for
    bool exact = false;
};

// The one running decode. Its thread sends one message: both pictures, or
// none when the decode failed.
struct InFlight {
    channel::Receiver<std::optional<std::pair<Bytes, Bytes>>> results;
    std::shared_ptr<std::atomic<bool>> cancel;
    double time = 0;
    bool exact = false;
};

// Which kinds of decode failed for one frame.
struct FailureMemo {
    std::int64_t index = 0;
    bool fast_failed = false;
    bool exact_failed = false;
};

class ScrubDecoder {
public:
    ScrubDecoder() = default;
    ScrubDecoder(ScrubDecoder&&) noexcept = default;
    ScrubDecoder& operator=(ScrubDecoder&& other) noexcept;
    ScrubDecoder(const ScrubDecoder&) = delete;
    ScrubDecoder& operator=(const ScrubDecoder&) = delete;
    // A decode still running is cancelled; its thread kills the child.
    ~ScrubDecoder();

    // `index`: the source's frame index where it cannot seek by key frame, else null.
    void set_media(std::filesystem::path path, std::uint32_t width, std::uint32_t height, double duration,
                   double fps, double start, std::shared_ptr<const media::FrameIndex> index = nullptr);
    void set_ffmpeg_path(std::optional<std::string> path);
    void clear();

    // Moves the target; `anchor` is the time of the frame the player shows.
    void chase(double time, std::optional<double> anchor, const ports::ContextHandle& context);
    void idle();
    void pump(const ports::ContextHandle& context);
    // Takes a finished decode, then pumps. Once per frame.
    void poll(const ports::ContextHandle& context);

    // The current frame when it shows the frame of `time`.
    std::optional<ScrubFrame> frame_for(double time) const;
    // The same, only when decoded exactly.
    std::optional<ScrubFrame> exact_at(double time) const;
    bool exact_failed_at(double time) const;

    // Whether a decode is running.
    bool decoding() const { return in_flight.has_value(); }
    bool has_media() const { return media.has_value(); }
    const std::optional<std::string>& configured_ffmpeg() const { return ffmpeg_path; }

    std::optional<double> target;
    std::optional<double> anchor;  // the time of the frame the player shows
    std::optional<ScrubFrame> current;
    std::optional<FailureMemo> memo;  // the last failed decode
    double duration = 0, fps = 25, start = 0;
    std::uint32_t width = 0, height = 0;

private:
    // Tests look at the working state through this friend of theirs.
    friend struct ScrubDecoderInside;

    std::optional<InFlight> in_flight;
    std::optional<std::string> ffmpeg_path;
    std::optional<std::filesystem::path> media;
    std::shared_ptr<const media::FrameIndex> index;
    std::uint32_t factor = 1;

    std::int64_t index_of(double time) const;
    bool shows(const ScrubFrame& frame, double time) const { return index_of(frame.time) == index_of(time); }
    void start_decode(double time, bool exact, const ports::ContextHandle& context);
    void record_failure(const InFlight& decode);
};

}  // namespace scrub
