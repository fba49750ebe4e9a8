/*
 * Finds the picture inside black bars by decoding frames of a clip to gray, taking the lit edges
 * of each and merging them. Measurement::start runs measure on a detached thread, which samples in
 * one run for a short span and on up to three threads otherwise. The outcome returns through a
 * channel that poll reads. Object and thread share a cancel flag, and destroying or replacing a
 * Measurement sets it, so abandoned work can stop early.
 */
#include "engine/preview/bars.hpp"

#include <algorithm>
#include <cmath>
#include <mutex>
#include <thread>

#include <fmt/format.h>

#include "engine/preview/grab.hpp"

namespace bars {

namespace {

constexpr std::uint64_t sample_count = 12;
constexpr double single_run_span = 30.0;
constexpr unsigned max_sample_threads = 3;

// One entry per decoded frame: its lit edges, or none for a black frame.
struct Collected {
    // Guards frames, since several sampling threads add to it at once.
    std::mutex mutex;
    std::vector<std::optional<LitEdges>> frames;
    void add(const grab::Bytes& frame, std::uint32_t width, std::uint32_t height) {
        // The scan runs before the lock is taken, so threads wait for each other only during the
        // push.
        auto edges = lit_edges(frame, width, height);
        std::lock_guard lock(mutex);
        frames.push_back(edges);
    }
};

}  // namespace

std::vector<double> sample_times(double start, double span, double duration, double fps) {
    // The start of the last frame: 10 s at 25 fps gives 9.96. Rates below 1 count as 1, which
    // rules out a division by zero, and a very short clip gives 0.
    double last = std::fmax(duration - 1.0 / std::fmax(fps, 1.0), 0.0);
    auto clamp = [&](double t) { return std::fmax(std::fmin(t, last), 0.0); };
    std::vector<double> times;
    if (span > 0) {
        // The end of the span is left out: 60 s gives steps of 5 s, from start to start + 55.
        for (std::uint64_t k = 0; k < sample_count; ++k)
            times.push_back(clamp(start + static_cast<double>(k) * span / static_cast<double>(sample_count)));
    } else {
        times.push_back(clamp(start));
    }
    return times;
}

std::optional<LitEdges> lit_edges(std::span<const std::uint8_t> pixels, std::size_t width, std::size_t height) {
    // Dividing avoids the overflow that width * height could have; a buffer too short for the
    // frame gives none.
    if (width == 0 || pixels.size() / width < height) return std::nullopt;
    auto row_lit = [&](std::size_t y) {
        std::uint64_t sum = 0;
        const std::uint8_t* row = pixels.data() + y * width;
        for (std::size_t x = 0; x < width; ++x) sum += row[x];
        // Lit means an average above 8, so a few bright pixels don't count: at width 1920 the sum
        // must exceed 15360, which takes 61 white pixels.
        return sum > 8 * std::uint64_t(width);
    };
    std::size_t top = 0;
    while (top < height && !row_lit(top)) ++top;
    if (top == height) return std::nullopt;
    std::size_t bottom = height - 1;
    while (bottom > top && !row_lit(bottom)) --bottom;

    // Columns are averaged over the lit rows alone, so that bars above and below don't darken
    // them.
    const std::uint64_t threshold = 8 * std::uint64_t(bottom - top + 1);
    auto column_lit = [&](std::size_t x) {
        std::uint64_t sum = 0;
        for (std::size_t y = top; y <= bottom; ++y) sum += pixels[y * width + x];
        return sum > threshold;
    };
    std::size_t left = 0;
    while (left < width && !column_lit(left)) ++left;
    if (left == width) return std::nullopt;
    std::size_t right = width - 1;
    while (right > left && !column_lit(right)) --right;
    return LitEdges{left, top, right, bottom};
}

Rect picture_within(const std::vector<LitEdges>& edges) {
    if (edges.empty()) return {0, 0, 0, 0};
    std::size_t l = edges[0].left, t = edges[0].top, r = edges[0].right, b = edges[0].bottom;
    // The union of the edges is taken, so a frame that is dark at one side can't cut into the
    // picture others show.
    for (const auto& e : edges) {
        l = std::min(l, e.left);
        t = std::min(t, e.top);
        r = std::max(r, e.right);
        b = std::max(b, e.bottom);
    }
    // Offsets round up and sizes round down to even numbers, which keeps the result inside the lit
    // area: left 3 and right 100 give x 4 and width 96.
    std::size_t x = (l + 1) & ~std::size_t(1);
    std::size_t y = (t + 1) & ~std::size_t(1);
    std::size_t w = r + 1 < x ? 0 : (r + 1 - x) & ~std::size_t(1);
    std::size_t h = b + 1 < y ? 0 : (b + 1 - y) & ~std::size_t(1);
    return {static_cast<std::uint32_t>(w), static_cast<std::uint32_t>(h), static_cast<std::uint32_t>(x),
            static_cast<std::uint32_t>(y)};
}

Outcome measure(const std::filesystem::path& ffmpeg, const std::filesystem::path& media, std::uint32_t width,
                std::uint32_t height, double start, double end, double duration, double fps,
                const std::atomic<bool>& cancel, const media::FrameTimes* times) {
    if (width < 2 || height < 2) return NoBars{};
    const double span = end - start;
    Collected collected;

    if (span > 0 && span <= single_run_span) {
        grab::grab_luma_run(ffmpeg, media, start, span, sample_count, width, height, 3, cancel,
                            [&](const grab::Bytes& frame) { collected.add(frame, width, height); },
                            grab::decode_time_limit, times);
    } else {
        const auto at = sample_times(start, span, duration, fps);
        std::atomic<std::size_t> next{0};
        auto sample = [&] {
            while (!cancel.load()) {
                // fetch_add hands each index to one thread, so no time is sampled twice.
                std::size_t i = next.fetch_add(1);
                if (i >= at.size()) return;
                auto frame = grab::grab(ffmpeg, media, at[i], width, height, true, true, grab::gray, cancel,
                                        grab::decode_time_limit, times);
                if (frame) collected.add(*frame, width, height);
            }
        };
        std::vector<std::thread> threads;
        unsigned count = static_cast<unsigned>(std::min<std::size_t>(at.size(), max_sample_threads));
        for (unsigned i = 0; i < count; ++i) threads.emplace_back(sample);
        // The threads use locals of this function by reference, so they have to be joined before
        // it goes on.
        for (auto& thread : threads) thread.join();
    }

    // No decoded frame and nothing but black frames are separate failures, as black frames are
    // stored as empty entries.
    if (collected.frames.empty()) return Failure{"ffmpeg couldn't decode a frame of the clip to measure"};
    std::vector<LitEdges> lit;
    for (const auto& frame : collected.frames)
        if (frame) lit.push_back(*frame);
    if (lit.empty())
        return Failure{fmt::format("all {} frames sampled from the clip were black", collected.frames.size())};

    Rect picture = picture_within(lit);
    // The measured size is even, so the frame's is rounded down as well; otherwise a width of 1921
    // could never match its full 1920.
    if (picture.width >= (width & ~1u) && picture.height >= (height & ~1u)) return NoBars{};
    // Under a fifth of either side is taken as darkness, not bars: at width 1920, anything below
    // 384.
    if (double(picture.width) < 0.2 * double(width) || double(picture.height) < 0.2 * double(height))
        return Failure{fmt::format(
            "the frames sampled from the clip were too dark to tell picture from bars (found {}\u00d7{})",
            picture.width, picture.height)};
    return picture;
}

Measurement Measurement::start(const std::filesystem::path& ffmpeg, const std::filesystem::path& media,
                               std::uint32_t width, std::uint32_t height, double start, double end, double duration,
                               double fps, ports::ContextHandle context,
                               std::shared_ptr<const media::FrameIndex> index) {
    auto [sender, receiver] = channel::make<Outcome>();
    Measurement measurement;
    measurement.results_ = std::move(receiver);
    measurement.cancel_ = std::make_shared<std::atomic<bool>>(false);
    // Captured by value because the detached thread can outlive the caller's arguments and the
    // Measurement; the copied index pointer keeps the frame times alive.
    std::thread([=, sender = std::move(sender), cancel = measurement.cancel_] {
        const media::FrameTimes* times = grab::times_of(index, *cancel);
        Outcome outcome = measure(ffmpeg, media, width, height, start, end, duration, fps, *cancel, times);
        if (cancel->load()) return;
        // The repaint comes after the send, so that a poll during it can find the outcome.
        if (sender.send(std::move(outcome)) && context) context->request_repaint();
    }).detach();
    return measurement;
}

Measurement& Measurement::operator=(Measurement&& other) noexcept {
    if (this != &other) {
        // The old run is told to stop before its flag is replaced. The moved-from object is left
        // without a flag, so its destructor cancels nothing.
        if (cancel_) cancel_->store(true);
        results_ = std::move(other.results_);
        cancel_ = std::move(other.cancel_);
    }
    return *this;
}

Measurement::~Measurement() {
    if (cancel_) cancel_->store(true);
}

std::optional<Outcome> Measurement::poll() {
    auto got = results_.try_recv();
    if (got.has_value()) return std::move(got.value);
    // A cancelled thread ends without sending, which shows up here as a closed channel. At most
    // one outcome is sent, so the first answer is final.
    if (got.closed()) return Failure{"the measurement stopped"};
    return std::nullopt;
}

}  // namespace bars
