// Black-bar measurement: finds the rectangle of real picture between IN and
// OUT from a dozen gray frames decoded in the background.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "base/channel.hpp"
#include "engine/media/frame_index.hpp"
#include "engine/ports/gui_context.hpp"

namespace bars {

// First and last lit column and row of one frame, inclusive.
struct LitEdges {
    std::size_t left, top, right, bottom;
    friend bool operator==(const LitEdges&, const LitEdges&) = default;
};

// The picture inside the bars, in source pixels; all four even.
struct Rect {
    std::uint32_t width, height, x, y;
    friend bool operator==(const Rect&, const Rect&) = default;
};

// The picture fills the frame, or the frame size is unusable.
struct NoBars {
    friend bool operator==(const NoBars&, const NoBars&) = default;
};

// A sentence for the user.
struct Failure {
    std::string message;
    friend bool operator==(const Failure&, const Failure&) = default;
};

using Outcome = std::variant<Rect, NoBars, Failure>;

class Measurement {
public:
    static Measurement start(const std::filesystem::path& ffmpeg, const std::filesystem::path& media,
                             std::uint32_t width, std::uint32_t height, double start, double end, double duration,
                             double fps, ports::ContextHandle context,
                             std::shared_ptr<const media::FrameIndex> index = nullptr);
    Measurement(Measurement&&) noexcept = default;
    Measurement& operator=(Measurement&& other) noexcept;
    Measurement(const Measurement&) = delete;
    Measurement& operator=(const Measurement&) = delete;
    // Cancels: the decodes are killed and nothing is sent.
    ~Measurement();

    // None while pending; the outcome once it has arrived.
    std::optional<Outcome> poll();

private:
    Measurement() = default;
    channel::Receiver<Outcome> results_;
    std::shared_ptr<std::atomic<bool>> cancel_;
};

// Runs on the measurement thread and blocks for the whole measurement.
Outcome measure(const std::filesystem::path& ffmpeg, const std::filesystem::path& media, std::uint32_t width,
                std::uint32_t height, double start, double end, double duration, double fps,
                const std::atomic<bool>& cancel, const media::FrameTimes* times = nullptr);

std::vector<double> sample_times(double start, double span, double duration, double fps);
std::optional<LitEdges> lit_edges(std::span<const std::uint8_t> pixels, std::size_t width, std::size_t height);
Rect picture_within(const std::vector<LitEdges>& edges);

}  // namespace bars
