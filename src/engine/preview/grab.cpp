/*
 * Asks ffmpeg for raw pixels on a pipe and collects them as byte buffers. The command builders
 * share one way of opening a source at a given time. The grabbing functions then spawn the child,
 * hand its stdout to a detached reader thread and wait on a channel in short polls, so that a
 * cancel or a time limit is noticed even while the pipe is silent. Killing the child cuts its
 * output off, which lets the reader finish by itself, and the child is waited for once the loop
 * has ended.
 */
#include "engine/preview/grab.hpp"

#include <cmath>
#include <thread>

#include <fmt/format.h>

#include "base/time_code.hpp"
#include "engine/media/media.hpp"
#include "base/text.hpp"
#include "platform/path.hpp"

namespace grab {

namespace {

using Clock = std::chrono::steady_clock;

// Negative and NaN times give 0.
std::string time_text(double seconds) { return time_code::format_duration(std::fmax(seconds, 0.0)); }

}  // namespace

// Never throws on a worker: the lossy conversion replaces what it cannot write.
platform::ProcessSpec decode_spec(const std::filesystem::path& ffmpeg, bool background) {
    platform::ProcessSpec spec;
    spec.program = platform::path_to_utf8(ffmpeg);
    spec.creation_flags = platform::CREATE_NO_WINDOW | (background ? platform::BELOW_NORMAL_PRIORITY_CLASS : 0);
    spec.stdin_mode = platform::Stdio::Null;
    spec.stdout_mode = platform::Stdio::Pipe;
    spec.stderr_mode = platform::Stdio::Null;
    return spec;
}

std::vector<std::string> seek_args(double t) {
    std::string text = time_text(t);
    // The comparison is made on the written text, so a time too small to show in it drops the seek
    // as well.
    if (text == time_code::format_duration(0.0)) return {};
    return {"-ss", std::move(text)};
}

Opening opening(const media::FrameTimes* times, double t) {
    if (!times) return {seek_args(t), "", 0.0};
    const std::string zero = time_code::format_duration(0.0);
    // Infinity becomes 0 here too; fmax alone would let it through.
    const double at = std::isfinite(t) ? std::fmax(t, 0.0) : 0.0;
    if (time_text(at) == zero) return {};
    Opening open;
    if (times->raw) {
        // From the first frame, whatever the stream's own clock says.
        open.lead = at;
        // The clock is first rebased to the first frame, so that the trim counts from there: 12.5
        // gives "setpts=PTS-STARTPTS,trim=start=12.500000,". Everything before t is decoded, hence
        // a lead of the full time.
        open.trim = fmt::format("setpts=PTS-STARTPTS,trim=start={:.6f},", at);
        return open;
    }
    // Example: with t at 10, a seek point of 8.5004 and an origin of 1.4, the seek is written as
    // 8.5, the lead is 1.5 and the trim starts at 11.4. The origin is added because -copyts leaves
    // the frames in the container's clock.
    const media::SeekPoint point = media::seek_point(times, at);
    open.input = {"-copyts"};
    std::string input = time_text(point.input);
    if (input != zero) open.input.insert(open.input.end(), {"-ss", input});
    // The skip counts from the input seek as written, to the millisecond.
    const double written = std::round(std::fmax(point.input, 0.0) * 1000.0) / 1000.0;
    open.lead = std::fmax(at - written, 0.0);
    // Fixed notation: ffmpeg reads no exponent in a duration.
    open.trim = fmt::format("trim=start={:.6f},", times->origin + at);
    return open;
}

double fast_time(const media::FrameTimes* times, double t) {
    if (!times || times->keys.empty()) return t;
    // A time that is not finite is looked up as 0. front() has an element to give because the
    // empty list has already returned.
    return times->key_at_or_before(std::isfinite(t) ? t : 0.0).value_or(times->keys.front());
}

const media::FrameTimes* times_of(const std::shared_ptr<const media::FrameIndex>& index,
                                  const std::atomic<bool>& cancel, std::chrono::milliseconds limit) {
    // The plain pointer keeps nothing alive, so the caller must hold on to its index for as long
    // as it uses the times.
    return index ? &index->wait_or_none(cancel, limit) : nullptr;
}

channel::Receiver<Bytes> start_stream(platform::Child& child, std::size_t frame_size) {
    auto [sender, receiver] = channel::make_bounded<Bytes>(1);
    // The thread owns the pipe and the sender and never touches the child, so it may outlive this
    // call and the child object.
    std::thread(stream_stdout, child.take_stdout(), frame_size, std::move(sender)).detach();
    // The move is spelled out because a structured binding is not moved implicitly on return.
    return std::move(receiver);
}

platform::ProcessSpec grab_command(const std::filesystem::path& ffmpeg, const std::filesystem::path& media, double t,
                                   std::uint32_t w, std::uint32_t h, bool accurate, bool background,
                                   PixelFormat format, const media::FrameTimes* times) {
    platform::ProcessSpec spec = decode_spec(ffmpeg, background);
    auto& a = spec.args;
    // Background grabs keep to one thread each for decoding and filtering. A fast foreground grab
    // uses slice threads, since frame threads hold back the first picture by about a frame per
    // thread.
    if (background)
        a.insert(a.end(), {"-threads", "1", "-filter_threads", "1"});
    else if (!accurate)
        a.insert(a.end(), {"-thread_type", "slice"});
    // With frame times a fast grab is an exact one of the key frame.
    Opening open = opening(times, accurate ? t : fast_time(times, t));
    a.insert(a.end(), open.input.begin(), open.input.end());
    // An input option, so it must stand before -i. It makes ffmpeg output the key frame it lands
    // on instead of decoding on to t.
    if (!accurate && !times) a.push_back("-noaccurate_seek");
    // The capital V passes over attached cover pictures. The trim brings its own comma, so an
    // empty one still leaves a valid filter chain.
    a.insert(a.end(), {"-i", platform::path_to_utf8(media), "-map", "0:V:0", "-frames:v", "1", "-vf",
                       fmt::format("{}setpts=PTS-STARTPTS,scale={}:{}", open.trim, w, h), "-pix_fmt",
                       std::string(format.name), "-f", "rawvideo", "-"});
    return spec;
}

platform::ProcessSpec luma_run_command(const std::filesystem::path& ffmpeg, const std::filesystem::path& media,
                                       double start, double span, std::uint64_t count, std::uint32_t w,
                                       std::uint32_t h, std::uint64_t threads, const media::FrameTimes* times) {
    std::uint64_t span_ms = numeric::saturate<std::uint64_t>(std::round(span * 1000.0));
    // The span becomes the denominator of the frame rate below and must not be 0. Example: 12
    // frames over 6 s give fps=12000/6000, two a second.
    if (span_ms < 1) span_ms = 1;
    std::uint64_t frames_per_ms_span = numeric::saturate<std::uint64_t>(static_cast<double>(count) * 1000.0);
    platform::ProcessSpec spec = decode_spec(ffmpeg, true);
    spec.args = {"-threads", std::to_string(threads > 1 ? threads : 1)};
    Opening open = opening(times, start);
    spec.args.insert(spec.args.end(), open.input.begin(), open.input.end());
    // Before -i, -t limits what is read, so the lead is added: a span of 6 with a lead of 1.5
    // reads 7.5 s. Otherwise the trim would take its 1.5 s out of the span. -frames:v caps the
    // output should the fps filter round up to one more.
    spec.args.insert(spec.args.end(),
                     {"-t", time_text(std::fmax(span, 0.0) + open.lead), "-i", platform::path_to_utf8(media), "-map", "0:V:0",
                      "-frames:v", std::to_string(count), "-vf",
                      fmt::format("{}setpts=PTS-STARTPTS,fps={}/{},scale={}:{}", open.trim, frames_per_ms_span, span_ms, w, h),
                      "-pix_fmt", "gray", "-f", "rawvideo", "-"});
    return spec;
}

void capture_stdout(platform::Pipe pipe, std::size_t expected, channel::Sender<Bytes> sender) {
    // Straight into a buffer of the frame's size (a growing one costs a 1080p
    // picture tens of milliseconds). One byte past the frame is enough to
    // know the size is wrong; closing the pipe then ends a child that would
    // write on.
    Bytes bytes(expected + 1);
    bytes.resize(pipe.read_full(reinterpret_cast<char*>(bytes.data()), bytes.size()));
    // The close must come before the send: grab waits for the child once it has the buffer, and a
    // child blocked on a full pipe would hold up that wait.
    pipe.close();
    (void)sender.send(std::move(bytes));
}

void stream_stdout(platform::Pipe pipe, std::size_t frame_size, channel::Sender<Bytes> sender) {
    // With a frame size of 0, a read of nothing would count as a whole frame and the loop would
    // not end by itself.
    while (frame_size > 0) {
        Bytes frame(frame_size);
        // A partial frame at the end of the stream is dropped.
        if (pipe.read_full(reinterpret_cast<char*>(frame.data()), frame_size) != frame_size) break;
        if (!sender.send(std::move(frame))) break;
    }
    pipe.close();
}

std::optional<Bytes> grab(const std::filesystem::path& ffmpeg, const std::filesystem::path& media, double t,
                          std::uint32_t w, std::uint32_t h, bool accurate, bool background, PixelFormat format,
                          const std::atomic<bool>& cancel, std::chrono::milliseconds limit,
                          const media::FrameTimes* times) {
    // Widened first, so that the product is not computed in 32 bits.
    const std::size_t expected = std::size_t(w) * h * format.bytes_per_pixel;
    auto spawned = platform::Child::spawn(grab_command(ffmpeg, media, t, w, h, accurate, background, format, times));
    if (!spawned) return std::nullopt;
    platform::Child child = std::move(spawned.value());

    auto [sender, receiver] = channel::make<Bytes>();
    std::thread(capture_stdout, child.take_stdout(), expected, std::move(sender)).detach();
    const auto started = Clock::now();

    std::optional<Bytes> buffer;
    bool killed = false;
    while (true) {
        // The result is looked at before the cancel flag, so a frame that has already arrived is
        // still returned after a cancel.
        auto got = receiver.recv_timeout(poll_step);
        if (got.has_value()) {
            buffer = std::move(got.value);
            break;
        }
        if (got.closed()) break;
        if (cancel.load() || Clock::now() - started > limit) {
            (void)child.kill();
            killed = true;
            break;
        }
    }
    (void)child.wait();
    // The byte count decides, not the exit status: a 1920x1080 rgba frame must be exactly 8294400
    // bytes.
    if (killed || !buffer || buffer->size() != expected) return std::nullopt;
    return buffer;
}

std::optional<Bytes> grab_frame(const std::filesystem::path& ffmpeg, const std::filesystem::path& media, double t,
                                std::uint32_t w, std::uint32_t h, bool accurate, bool background,
                                const std::atomic<bool>& cancel) {
    return grab(ffmpeg, media, t, w, h, accurate, background, rgba, cancel);
}

std::optional<Bytes> grab_luma(const std::filesystem::path& ffmpeg, const std::filesystem::path& media, double t,
                               std::uint32_t w, std::uint32_t h, bool accurate, bool background,
                               const std::atomic<bool>& cancel) {
    return grab(ffmpeg, media, t, w, h, accurate, background, gray, cancel);
}

std::uint64_t grab_luma_run(const std::filesystem::path& ffmpeg, const std::filesystem::path& media, double start,
                            double span, std::uint64_t count, std::uint32_t w, std::uint32_t h,
                            std::uint64_t threads, const std::atomic<bool>& cancel,
                            const std::function<void(const Bytes&)>& consume, std::chrono::milliseconds limit,
                            const media::FrameTimes* times) {
    auto spawned = platform::Child::spawn(luma_run_command(ffmpeg, media, start, span, count, w, h, threads, times));
    if (!spawned) return 0;
    platform::Child child = std::move(spawned.value());
    auto frames = start_stream(child, std::size_t(w) * h);
    auto last_frame = Clock::now();
    std::uint64_t received = 0;
    while (true) {
        auto got = frames.recv_timeout(poll_step);
        if (got.has_value()) {
            consume(*got.value);
            ++received;
            // Set after consume returns, so the time spent there does not count toward the limit.
            last_frame = Clock::now();
            // Checked here as well, because while frames keep coming the check below is not
            // reached.
            if (!cancel.load()) continue;
            (void)child.kill();
            break;
        }
        if (got.closed()) break;
        if (cancel.load() || Clock::now() - last_frame > limit) {
            (void)child.kill();
            break;
        }
    }
    (void)child.wait();
    // Can be less than count, when the stream ended early or the run was killed.
    return received;
}

}  // namespace grab
