/*
 * Decodes still pictures for a target time that keeps moving, such as while scrubbing. chase()
 * stores the target and pump() decides whether a decode is needed and whether it should be fast or
 * exact; a detached worker grabs the picture, makes a small copy, sends both back and wakes the
 * GUI. poll() turns the result into textures and pumps again, so a fast picture can be followed by
 * an exact one. One decode at most is tracked at a time, and failures are remembered for a single
 * frame so that it is not retried endlessly.
 */
#include "engine/preview/scrub.hpp"

#include <algorithm>
#include <cmath>
#include <thread>

#include "engine/preview/frame_numbers.hpp"
#include "engine/media/media.hpp"
#include "engine/ports/repaint.hpp"
#include "engine/preview/grab.hpp"

namespace scrub {

// Averages n x n blocks and drops leftover columns and rows: with n = 2, a 5 x 4 picture becomes 2
// x 2. A factor of 0 or 1 returns a plain copy.
Bytes box_downscale(const Bytes& rgba, std::uint64_t width, std::uint64_t height, std::uint32_t n) {
    if (n <= 1) return rgba;
    // Also makes sure that height is not zero in the division below, which is used in place of a
    // product that could overflow.
    if (width < n || height < n) return {};
    // Refuse a buffer too short for its size rather than read past it.
    if (width > rgba.size() / 4 / height) return {};
    const std::uint64_t out_width = width / n, out_height = height / n;
    const std::uint64_t block = std::uint64_t(n) * n;
    const std::uint64_t used = out_width * n * 4;  // the bytes of a row that count
    Bytes out(out_width * out_height * 4, 0);
    // The n rows of a block are summed byte by byte first (a loop the
    // compiler vectorises), then each block's n columns.
    std::vector<std::uint32_t> columns(used);
    for (std::uint64_t i = 0; i < out_height; ++i) {
        std::fill(columns.begin(), columns.end(), 0u);
        for (std::uint64_t row = i * n; row < i * n + n; ++row) {
            const std::uint8_t* line = rgba.data() + row * width * 4;
            // A column sum is at most 255 * n, which fits 32 bits for n up to 16,843,009.
            for (std::uint64_t k = 0; k < used; ++k) columns[k] += line[k];
        }
        std::uint8_t* target = out.data() + i * out_width * 4;
        for (std::uint64_t j = 0; j < out_width; ++j)
            for (std::uint64_t c = 0; c < 4; ++c) {
                std::uint64_t sum = 0;
                for (std::uint64_t column = j * n; column < j * n + n; ++column) sum += columns[column * 4 + c];
                // Adding half a block rounds to nearest: for n = 2 a sum of 10 gives (10 + 2) / 4
                // = 3.
                target[j * 4 + c] = static_cast<std::uint8_t>((sum + block / 2) / block);
            }
    }
    return out;
}

namespace {

// Raises the flag without waiting for the worker, which ends by itself.
void cancel(std::optional<InFlight>& decode) {
    if (decode && decode->cancel) decode->cancel->store(true);
}

}  // namespace

ScrubDecoder& ScrubDecoder::operator=(ScrubDecoder&& other) noexcept {
    if (this != &other) {
        cancel(in_flight);
        target = std::move(other.target);
        anchor = std::move(other.anchor);
        current = std::move(other.current);
        in_flight = std::move(other.in_flight);
        // A moved-from optional still holds a value, here one with an empty flag and receiver, so
        // it is cleared to leave the source without a decode.
        other.in_flight.reset();
        ffmpeg_path = std::move(other.ffmpeg_path);
        media = std::move(other.media);
        index = std::move(other.index);
        memo = std::move(other.memo);
        duration = other.duration;
        fps = other.fps;
        start = other.start;
        width = other.width;
        height = other.height;
        factor = other.factor;
    }
    return *this;
}

ScrubDecoder::~ScrubDecoder() { cancel(in_flight); }

std::int64_t ScrubDecoder::index_of(double time) const { return frame_index_at(time, start, fps); }

void ScrubDecoder::set_media(std::filesystem::path path, std::uint32_t new_width, std::uint32_t new_height,
                             double new_duration, double new_fps, double new_start,
                             std::shared_ptr<const media::FrameIndex> new_index) {
    clear();
    // A zero size leaves no media set, and pump() then does nothing.
    if (new_width == 0 || new_height == 0) return;
    media = std::move(path);
    index = std::move(new_index);
    // fmax turns NaN as well as a negative value into 0, which also gives chase() a valid range to
    // clamp to.
    duration = std::fmax(new_duration, 0.0);
    fps = new_fps;
    start = new_start;
    width = new_width;
    height = new_height;
    // Whole-number division; a source narrower than small_width gets 1, so its small picture is a
    // full-size copy.
    factor = width / small_width;
    if (factor < 1) factor = 1;
}

void ScrubDecoder::set_ffmpeg_path(std::optional<std::string> path) {
    if (path == ffmpeg_path) return;
    ffmpeg_path = std::move(path);
    // The failures belong to the previous ffmpeg, so its frames deserve another try.
    memo.reset();
}

void ScrubDecoder::clear() {
    cancel(in_flight);
    media.reset();
    index.reset();
    target.reset();
    anchor.reset();
    // Dropping the receiver means a late result for the old media cannot be taken for a picture of
    // the new one.
    in_flight.reset();
    current.reset();
    memo.reset();
}

void ScrubDecoder::chase(double time, std::optional<double> new_anchor, const ports::ContextHandle& context) {
    target = std::clamp(std::isnan(time) ? 0.0 : time, 0.0, duration);
    anchor = new_anchor;
    pump(context);
}

void ScrubDecoder::idle() {
    target.reset();
    anchor.reset();
    // A fast decode is allowed to finish, and poll() still collects its picture.
    if (in_flight && in_flight->exact) in_flight->cancel->store(true);
}

void ScrubDecoder::pump(const ports::ContextHandle& context) {
    if (!media || !target) return;
    const double t = *target;
    if (in_flight) {
        if (!in_flight->exact) return;  // a fast decode is awaited
        // The target has hardly moved, so the exact decode is worth finishing.
        if (std::fabs(in_flight->time - t) <= near_seconds) return;
        in_flight->cancel->store(true);  // collected by the next poll
        return;
    }

    bool exact;
    if (current && current->exact && shows(*current, t)) return;  // on screen
    // With the right or a nearby picture on screen the next step is the exact one. Farther away a
    // fast picture comes first, unless the target is close to the anchor.
    if (current && (shows(*current, t) || std::fabs(current->time - t) <= near_seconds))
        exact = true;
    else
        exact = anchor && std::fabs(*anchor - t) <= near_seconds;

    // If the chosen kind has already failed on this frame, the other kind is tried, and when both
    // have failed nothing starts until the target reaches another frame. When an exact decode
    // failed but a picture is showing, the fast kind is used only if that picture does not show
    // the target.
    if (memo && memo->index == index_of(t)) {
        bool chosen_failed = exact ? memo->exact_failed : memo->fast_failed;
        if (chosen_failed) {
            if (!current || !exact) {
                bool other_failed = exact ? memo->fast_failed : memo->exact_failed;
                if (other_failed) return;
                exact = !exact;
            } else {
                if (shows(*current, t) || memo->fast_failed) return;
                exact = false;
            }
        }
    }
    start_decode(t, exact, context);
}

void ScrubDecoder::start_decode(double t, bool exact, const ports::ContextHandle& context) {
    auto cancel = std::make_shared<std::atomic<bool>>(false);
    auto [sender, receiver] = channel::make<std::optional<std::pair<Bytes, Bytes>>>();
    auto ffmpeg = media::resolve_tool("ffmpeg", ffmpeg_path);
    // A target at the very end lies past the last picture, so the decode time is pulled back to
    // the last frame.
    double decode_time = std::fmin(t, last_frame_time(duration, fps));
    // With no seek at all both kinds open at the first frame, so the fast
    // command (slice threads, the quicker first picture) gives the exact
    // picture: it counts as exact, and no exact decode follows it.
    const bool from_start = !index && grab::seek_args(decode_time).empty();
    const bool accurate = exact && !from_start;
    exact = exact || from_start;
    // The worker gets copies of everything it uses, so the decoder may be changed, moved or
    // destroyed meanwhile. Its share of the index keeps the frame times alive.
    std::thread([ffmpeg = std::move(ffmpeg), source = *media, index = index, decode_time, w = width, h = height,
                 accurate, n = factor, cancel, sender = std::move(sender), context] {
        const media::FrameTimes* times = grab::times_of(index, *cancel);
        auto full = grab::grab(ffmpeg, source, decode_time, w, h, accurate, false, grab::rgba, *cancel,
                               grab::decode_time_limit, times);
        if (full) {
            // Made before the full picture is moved into the message, and on the worker so that
            // the GUI does not pay for it.
            Bytes small = box_downscale(*full, w, h, n);
            (void)sender.send(std::pair{std::move(*full), std::move(small)});
        } else {
            (void)sender.send(std::nullopt);
        }
        // Sent after a failure too, so that poll() frees the slot and a new decode can start.
        repaint::wake(*context);
    }).detach();
    // Keeps the requested time and not the capped one, because pump() compares it with the target.
    in_flight = InFlight{std::move(receiver), std::move(cancel), t, exact};
}

void ScrubDecoder::record_failure(const InFlight& decode) {
    // A cancelled decode says nothing about whether the frame can be decoded.
    if (decode.cancel->load()) return;
    std::int64_t index = index_of(decode.time);
    // Holds one frame at a time: a failure on another frame starts a fresh record.
    if (!memo || memo->index != index) memo = FailureMemo{index, false, false};
    (decode.exact ? memo->exact_failed : memo->fast_failed) = true;
}

void ScrubDecoder::poll(const ports::ContextHandle& context) {
    if (in_flight) {
        auto received = in_flight->results.try_recv();
        if (received.has_value() && *received.value) {
            auto& [full, small] = **received.value;
            ports::Image full_image{width, height, std::move(full)};
            // The same whole-number division as in box_downscale(), so the size matches the bytes.
            ports::Image small_image{width / factor, height / factor, std::move(small)};
            current = ScrubFrame{context->load_texture("scrub_full", full_image),
                                 context->load_texture("scrub_small", small_image), in_flight->time,
                                 in_flight->exact};
            in_flight.reset();
        } else if (received.has_value() || received.closed()) {
            // An empty result and a worker gone without sending one both count as failure.
            record_failure(*in_flight);
            in_flight.reset();
        }
    }
    // Runs even when nothing arrived, since the target may have moved or a slot just become free.
    pump(context);
}

// Accepts a fast picture as well as an exact one, as long as it shows the given time.
std::optional<ScrubFrame> ScrubDecoder::frame_for(double time) const {
    if (current && shows(*current, time)) return current;
    return std::nullopt;
}

std::optional<ScrubFrame> ScrubDecoder::exact_at(double time) const {
    if (current && current->exact && shows(*current, time)) return current;
    return std::nullopt;
}

// Turns false again once a failure on another frame has replaced the record.
bool ScrubDecoder::exact_failed_at(double time) const {
    return memo && memo->index == index_of(time) && memo->exact_failed;
}

}  // namespace scrub
