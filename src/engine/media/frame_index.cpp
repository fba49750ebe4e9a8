/*
 * Lists a video's packet times with ffprobe on a background thread and uses them to choose where
 * decodes and stream copies start. FrameIndex::scan starts the thread and returns at once; the
 * thread parses the output into a FrameTimes, publishes it under the mutex and wakes the waiters.
 * Once done is set the times no longer change, so readers may use the returned pointer without the
 * lock while the index lives. The planning functions at the end work on those times alone and cope
 * with a missing index or an empty key list.
 */
#include "engine/media/frame_index.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <condition_variable>
#include <mutex>

#include "base/text.hpp"
#include "engine/media/media.hpp"
#include "engine/ports/repaint.hpp"
#include "platform/thread.hpp"

namespace media {

// One listed name among the comma-separated ones is enough for false; an unknown or empty format
// gives true.
bool seeks_by_key_frame(std::string_view format_name) {
    // ffprobe names a demuxer, or several separated by commas ("mov,mp4,m4a,3gp,3g2,mj2").
    static constexpr std::array<std::string_view, 14> unindexed{
        "mpegts", "mpegtsraw", "mpeg", "mpegvideo", "h264", "hevc", "vvc", "m4v",
        "h261",   "h263",      "cavsvideo", "avs2", "vc1", "dirac"};
    std::string_view rest = format_name;
    while (!rest.empty()) {
        const std::size_t comma = rest.find(',');
        const std::string_view name = rest.substr(0, comma);
        if (std::find(unindexed.begin(), unindexed.end(), name) != unindexed.end()) return false;
        if (comma == std::string_view::npos) break;
        rest.remove_prefix(comma + 1);
    }
    return true;
}

// Compares the whole name without splitting it at commas. Unlike the list above, this one leaves
// out "mpegts", "mpegtsraw" and "mpeg".
bool is_raw_stream(std::string_view format_name) {
    static constexpr std::array<std::string_view, 11> raw{"h264", "hevc", "vvc",  "mpegvideo", "m4v", "h261",
                                                          "h263", "cavsvideo", "avs2", "vc1",  "dirac"};
    return std::find(raw.begin(), raw.end(), format_name) != raw.end();
}

// Needs sorted keys. With keys 0, 2 and 4, t = 2 gives 2 and t = 1.9 gives 0; a time before the
// first key, or an empty list, gives none.
std::optional<double> FrameTimes::key_at_or_before(double t) const {
    auto after = std::upper_bound(keys.begin(), keys.end(), t);
    if (after == keys.begin()) return std::nullopt;
    return *std::prev(after);
}

std::optional<double> FrameTimes::frame_after(double t) const {
    auto after = std::upper_bound(frames.begin(), frames.end(), t);
    if (after == frames.end()) return std::nullopt;
    return *after;
}

// Strictly before: lower_bound stops at a frame equal to t, so the step back skips that frame.
std::optional<double> FrameTimes::frame_before(double t) const {
    auto at = std::lower_bound(frames.begin(), frames.end(), t);
    if (at == frames.begin()) return std::nullopt;
    return *std::prev(at);
}

// Expects lines of presentation time, decode time and flags, and subtracts the container start
// from the times it stores. A start that is not finite counts as 0.
FrameTimes read_frame_times(std::string_view csv, double container_start) {
    FrameTimes times;
    const double origin = std::isfinite(container_start) ? container_start : 0.0;
    times.origin = origin;
    double delay = 0;  // the largest presentation time less decode time
    std::vector<double> keys_by_decode_time;
    for (std::string_view line : text::split_lines(csv)) {
        line = text::trim(line);
        if (line.empty()) continue;
        std::array<std::string_view, 3> fields{};
        for (std::size_t i = 0; i < fields.size() && !line.empty(); ++i) {
            const std::size_t comma = line.find(',');
            fields[i] = line.substr(0, comma);
            line = comma == std::string_view::npos ? std::string_view{} : line.substr(comma + 1);
        }
        const std::optional<double> pts = text::parse_decimal(fields[0]);
        const std::optional<double> dts = text::parse_decimal(fields[1]);
        const bool key = fields[2].find('K') != std::string_view::npos;
        if (pts && dts && std::isfinite(*pts - *dts)) delay = std::fmax(delay, *pts - *dts);
        // Packets without a presentation time are still listed, by their decode time.
        std::optional<double> time = pts ? pts : dts;
        if (!time || !std::isfinite(*time)) continue;
        const double t = *time - origin;
        times.decode_order.push_back(t);
        times.frames.push_back(t);
        if (key && pts) times.keys.push_back(t);
        if (key && !pts) keys_by_decode_time.push_back(t);
    }
    // Decode times run ahead of presentation times when frames are reordered, so these keys move
    // later by the largest gap seen. The gap is known only after the last line: with 0.08 s, a key
    // decoded at 2.0 is listed at 2.08.
    for (double t : keys_by_decode_time) times.keys.push_back(t + delay);

    // Packets come in decode order; B-frames put presentation times out of order.
    std::sort(times.frames.begin(), times.frames.end());
    std::sort(times.keys.begin(), times.keys.end());
    return times;
}

bool seeks_to_presentation_time(std::string_view format_name) {
    return format_name.starts_with("mov,mp4");
}

// Plans a stream copy of [in, out): the seek time to request, the key frame it should land on, the
// first wanted frame and the number of packets to copy.
CopyRange copy_range(const FrameTimes& times, double in, double out, bool seeks_to_presentation_time,
                     bool hides_lead_in) {
    // IN is written to the millisecond: a frame half of one before it is the frame at IN.
    constexpr double written = 0.0005;
    CopyRange range;
    range.lead_in_shown = !hides_lead_in;
    auto first = std::lower_bound(times.frames.begin(), times.frames.end(), in - written);
    if (first != times.frames.end() && *first < out - written) range.first_frame = *first;
    // B-frames: a presentation time below one seen before, in decode order.
    const auto& order = times.decode_order;
    const bool reordered = !std::is_sorted(order.begin(), order.end());
    // Applies just when frames are reordered and the container does not seek by presentation time.
    // The same 3/23 s (about 0.130) is taken off before the key lookup in one branch and added to
    // the key in the other, so both describe the same landing point.
    const double seek_back = !seeks_to_presentation_time && reordered ? 3.0 / 23 : 0.0;
    if (hides_lead_in) {
        range.seek = std::round(std::fmax(in, 0.0) * 1000) / 1000;
        // The small addition lets a key equal to the rounded seek time count despite
        // floating-point error.
        range.start = times.key_at_or_before(range.seek - seek_back + 1e-6);
    } else {
        range.start = times.key_at_or_before(range.first_frame.value_or(in));
        // Rounded up so that the seek does not fall before the key: 2.0 + 0.1304 becomes 2.131.
        // Taking off 1e-6 first keeps an exact 2.000 from becoming 2.001 through floating-point
        // noise.
        if (range.start) range.seek = std::ceil((*range.start + seek_back) * 1000 - 1e-6) / 1000;
        else range.seek = std::round(std::fmax(in, 0.0) * 1000) / 1000;
    }
    if (!range.start) return range;
    // The copy reads on from its key frame's packet.
    auto from = std::find(order.begin(), order.end(), *range.start);
    // An exact comparison works because both lists got the same value. A key shifted by the decode
    // delay may have no equal here, and then no packet count is set.
    if (from == order.end()) return range;
    // No frame lies between IN and OUT, so there is nothing to copy.
    if (!range.first_frame) {
        range.packets = 0;
        return range;
    }
    // Counts in decode order up to the first packet at or past OUT. At 25 fps from a key at 2.0
    // with OUT 2.2, that is 5 packets. If no packet reaches OUT, the count is left as initialised.
    auto past = std::find_if(from, order.end(), [&](double t) { return t >= out - written; });
    if (past != order.end()) range.packets = static_cast<std::size_t>(past - from);
    return range;
}

platform::ProcessSpec frame_scan_command(const std::filesystem::path& ffprobe, const std::filesystem::path& media) {
    // Absolute, so that a name like "-x.ts" or "concat:a.ts" stays a file name.
    std::error_code ec;
    std::filesystem::path absolute = std::filesystem::absolute(media, ec);
    if (ec) absolute = media;
    platform::ProcessSpec spec = tool_command(ffprobe);
    spec.creation_flags |= platform::BELOW_NORMAL_PRIORITY_CLASS;
    spec.stdin_mode = platform::Stdio::Null;
    spec.stdout_mode = platform::Stdio::Pipe;
    spec.stderr_mode = platform::Stdio::Null;
    // "V:0" is the first video stream that is not a cover picture. "p=0" drops the section name,
    // so a line starts with the time that read_frame_times expects first.
    spec.args = {"-v",   "error", "-select_streams", "V:0", "-show_entries", "packet=pts_time,dts_time,flags",
                 "-of", "csv=p=0", platform::path_to_utf8(absolute)};
    return spec;
}

// Shared by the index and its scan thread. The mutex guards child, stopped, done and times;
// origin, raw and none are set before the thread starts and are then read without it.
struct FrameIndex::State {
    double origin = 0;
    bool raw = false;
    FrameTimes none;  // no key frame known, for decodes that cannot wait
    mutable std::mutex mutex;
    mutable std::condition_variable ended;
    bool done = false;
    bool stopped = false;
    std::optional<platform::Child> child;  // while the scan reads it
    FrameTimes times;
};

namespace {

// A failed start, read or exit still ends with done set, and with empty lists that keep origin and
// raw, so waiters are released.
void run_scan(const std::shared_ptr<FrameIndex::State>& state, const platform::ProcessSpec& spec,
              double container_start, const ports::ContextHandle& wake) {
    FrameTimes times;
    times.origin = state->origin;
    times.raw = state->raw;
    auto spawned = platform::Child::spawn(spec);
    if (spawned) {
        platform::Pipe out = spawned->take_stdout();
        bool stopped = false;
        {
            // Checking stopped and handing over the child under one lock leaves no gap: either the
            // destructor finds the child and kills it, or this thread sees stopped and does so
            // itself.
            std::lock_guard lock(state->mutex);
            stopped = state->stopped;
            if (!stopped) state->child = std::move(spawned.value());
        }
        if (stopped) {
            platform::kill_and_wait(spawned.value());
        } else {
            // Read without the lock, so that the destructor can take it and kill the child, which
            // ends the output.
            platform::PipeBytes got = out.read_all(tool_output_limit);
            out.close();
            std::optional<platform::Child> child;
            {
                std::lock_guard lock(state->mutex);
                // Taken back before waiting, so the destructor cannot kill a process that has
                // already been waited for.
                child = std::move(state->child);
                state->child.reset();
                stopped = state->stopped;
            }
            bool ok = false;
            if (child) {
                if (got.over_limit) (void)child->kill();
                auto status = child->wait();
                ok = status && status->success();
            }
            // A partial list would pass for the whole video, so output that was cut short or came
            // from a failed run is dropped.
            if (ok && !got.over_limit && !got.failed && !stopped) times = read_frame_times(got.bytes, container_start);
            if (state->raw) {
                times.raw = true;
                // Without keys, seek_point starts the input at 0 and copy_range finds no start.
                times.keys.clear();
            }
        }
    }
    {
        std::lock_guard lock(state->mutex);
        state->times = std::move(times);
        state->done = true;
        state->ended.notify_all();
    }
    // Woken after done is set and the lock released, so the repaint can read the result at once.
    if (wake) repaint::wake(*wake);
}

}  // namespace

FrameIndex::FrameIndex(std::shared_ptr<State> state) : state_(std::move(state)) {}

// Does not wait for the thread, which keeps the state alive through its own reference.
FrameIndex::~FrameIndex() {
    std::lock_guard lock(state_->mutex);
    state_->stopped = true;
    if (state_->child) (void)state_->child->kill();
}

std::shared_ptr<FrameIndex> FrameIndex::scan(const std::filesystem::path& ffprobe, const std::filesystem::path& media,
                                             double container_start, bool raw_stream, ports::ContextHandle wake) {
    auto state = std::make_shared<State>();
    state->origin = std::isfinite(container_start) ? container_start : 0.0;
    state->raw = raw_stream;
    state->none.origin = state->origin;
    state->none.raw = raw_stream;
    state->times.origin = state->origin;
    state->times.raw = raw_stream;
    platform::ProcessSpec spec = frame_scan_command(ffprobe, media);
    try {
        platform::spawn("frame index", [state, spec, container_start, wake = std::move(wake)] {
            run_scan(state, spec, container_start, wake);
        }).detach();
    } catch (...) {
        // No thread: an empty index, so every decode starts at the beginning.
        std::lock_guard lock(state->mutex);
        state->done = true;
    }
    return std::make_shared<FrameIndex>(std::move(state));
}

// Wraps times already at hand: done from the start, with no thread. Origin and raw are copied
// before the times are moved away.
std::shared_ptr<FrameIndex> FrameIndex::known(FrameTimes times) {
    auto state = std::make_shared<State>();
    state->origin = times.origin;
    state->raw = times.raw;
    state->none.origin = times.origin;
    state->none.raw = times.raw;
    state->times = std::move(times);
    state->done = true;
    return std::make_shared<FrameIndex>(std::move(state));
}

const FrameTimes* FrameIndex::ready() const {
    std::lock_guard lock(state_->mutex);
    return state_->done ? &state_->times : nullptr;
}

// Null on cancel or timeout, unless the scan has finished by then. A limit of zero just checks the
// state.
const FrameTimes* FrameIndex::wait(const std::atomic<bool>& cancel, std::chrono::milliseconds limit) const {
    const auto until = std::chrono::steady_clock::now() + limit;
    std::unique_lock lock(state_->mutex);
    while (!state_->done && !cancel.load()) {
        const auto now = std::chrono::steady_clock::now();
        if (now >= until) break;
        // Short steps: `cancel` is set by threads that never notify this one.
        state_->ended.wait_for(lock, std::min<std::chrono::steady_clock::duration>(until - now,
                                                                                   std::chrono::milliseconds(15)));
    }
    return state_->done ? &state_->times : nullptr;
}

// The fallback has no keys, so seek_point reads from the beginning instead of seeking straight to
// t, as it does for a null index.
const FrameTimes& FrameIndex::wait_or_none(const std::atomic<bool>& cancel, std::chrono::milliseconds limit) const {
    const FrameTimes* times = wait(cancel, limit);
    return times ? *times : state_->none;
}

// Gives the input seek and the remainder to decode past; the two add up to the limited t. For t =
// 5 and a key at 4, the input is 4 less key_frame_margin and the remainder 1 plus that margin.
SeekPoint seek_point(const FrameTimes* times, double t) {
    const double at = std::isfinite(t) ? std::fmax(t, 0.0) : 0.0;
    if (!times) return {at, 0.0};
    const double input = std::fmax(times->key_at_or_before(at).value_or(0.0) - key_frame_margin, 0.0);
    return {input, at - input};
}

double copy_start(const FrameTimes* times, double t) {
    const double at = std::isfinite(t) ? std::fmax(t, 0.0) : 0.0;
    if (!times) return at;
    const auto key = times->key_at_or_before(at);
    if (!key) return at;
    auto it = std::lower_bound(times->keys.begin(), times->keys.end(), *key);
    // From the first key frame: the whole start, whose decoding times may be negative.
    if (it == times->keys.begin()) return 0.0;
    const double previous = *std::prev(it);
    // Aims a little before the key but no earlier than halfway to the previous one, so that the
    // seek does not slip back to it. With keys 2 and 4 the result is the later of 3 and 4 less
    // copy_margin.
    return std::fmax(std::fmax((previous + *key) / 2, *key - copy_margin), 0.0);
}

}  // namespace media
