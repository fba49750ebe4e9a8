#include "engine/preview/grab.hpp"

#include <cmath>
#include <thread>

#include <fmt/format.h>

#include "engine/preview/frame_numbers.hpp"
#include "engine/media/media.hpp"
#include "engine/ports/repaint.hpp"
#include "base/text.hpp"

namespace thumbs {

namespace {

using Clock = std::chrono::steady_clock;

// What cannot be represented becomes U+FFFD instead of throwing on a worker.
std::string path_text(const std::filesystem::path& path) { return platform::path_to_utf8(path); }

platform::ProcessSpec decode_spec(const std::filesystem::path& ffmpeg, bool background) {
    platform::ProcessSpec spec;
    spec.program = path_text(ffmpeg);
    spec.creation_flags = platform::CREATE_NO_WINDOW | (background ? platform::BELOW_NORMAL_PRIORITY_CLASS : 0);
    spec.stdin_mode = platform::Stdio::Null;
    spec.stdout_mode = platform::Stdio::Pipe;
    spec.stderr_mode = platform::Stdio::Null;
    return spec;
}

// Negative and NaN times give 0.
std::string time_text(double seconds) { return media::format_duration(std::fmax(seconds, 0.0)); }

std::vector<std::uint32_t> merged_offsets(const Job& job) {
    std::vector<std::uint32_t> offsets;
    for (const auto& [key, offset] : job.frames)
        if (offsets.empty() || offsets.back() != offset) offsets.push_back(offset);
    return offsets;
}

// Starts the reader of a run on its own thread; the channel holds one frame.
channel::Receiver<Bytes> start_stream(platform::Child& child, std::size_t frame_size) {
    auto [sender, receiver] = channel::make_bounded<Bytes>(1);
    std::thread(stream_stdout, child.take_stdout(), frame_size, std::move(sender)).detach();
    return std::move(receiver);
}

}  // namespace

platform::ProcessSpec grab_command(const std::filesystem::path& ffmpeg, const std::filesystem::path& media, double t,
                                   std::uint32_t w, std::uint32_t h, bool accurate, bool background,
                                   PixelFormat format) {
    platform::ProcessSpec spec = decode_spec(ffmpeg, background);
    auto& a = spec.args;
    if (background)
        a.insert(a.end(), {"-threads", "1", "-filter_threads", "1"});
    else if (!accurate)
        a.insert(a.end(), {"-thread_type", "slice"});
    a.insert(a.end(), {"-ss", time_text(t)});
    if (!accurate) a.push_back("-noaccurate_seek");
    a.insert(a.end(), {"-i", path_text(media), "-map", "0:V:0", "-frames:v", "1", "-vf",
                       fmt::format("setpts=PTS-STARTPTS,scale={}:{}", w, h), "-pix_fmt", std::string(format.name),
                       "-f", "rawvideo", "-"});
    return spec;
}

platform::ProcessSpec run_command(const std::filesystem::path& ffmpeg, const std::filesystem::path& media,
                                  const Job& job, std::uint32_t w, std::uint32_t h, double fps) {
    auto offsets = merged_offsets(job);
    std::string select;
    for (auto offset : offsets) {
        if (!select.empty()) select += '+';
        select += fmt::format("eq(n,{})", offset);
    }
    std::uint32_t last = offsets.empty() ? 0 : offsets.back();
    double length = (static_cast<double>(last) + 3.0) / std::fmax(fps, 1.0);
    std::string rate = frame_rate_text(fps);
    platform::ProcessSpec spec = decode_spec(ffmpeg, true);
    spec.args = {"-threads", "1", "-filter_threads", "1", "-ss", time_text(job.time), "-t", time_text(length),
                 "-i", path_text(media), "-map", "0:V:0", "-frames:v", std::to_string(offsets.size()), "-vf",
                 fmt::format("setpts=PTS-STARTPTS,fps={},select='{}',scale={}:{},setpts=N/FRAME_RATE/TB", rate,
                             select, w, h),
                 "-r", rate, "-pix_fmt", "rgba", "-f", "rawvideo", "-"};
    return spec;
}

platform::ProcessSpec luma_run_command(const std::filesystem::path& ffmpeg, const std::filesystem::path& media,
                                       double start, double span, std::uint64_t count, std::uint32_t w,
                                       std::uint32_t h, std::uint64_t threads) {
    std::uint64_t span_ms = numeric::saturate<std::uint64_t>(std::round(span * 1000.0));
    if (span_ms < 1) span_ms = 1;
    std::uint64_t frames_per_ms_span = numeric::saturate<std::uint64_t>(static_cast<double>(count) * 1000.0);
    platform::ProcessSpec spec = decode_spec(ffmpeg, true);
    spec.args = {"-threads", std::to_string(threads > 1 ? threads : 1), "-ss", time_text(start), "-t",
                 time_text(span), "-i", path_text(media), "-map", "0:V:0", "-frames:v", std::to_string(count),
                 "-vf", fmt::format("setpts=PTS-STARTPTS,fps={}/{},scale={}:{}", frames_per_ms_span, span_ms, w, h),
                 "-pix_fmt", "gray", "-f", "rawvideo", "-"};
    return spec;
}

void capture_stdout(platform::Pipe pipe, std::size_t expected, channel::Sender<Bytes> sender) {
    Bytes buffer;
    buffer.reserve(expected);
    char chunk[64 * 1024];
    while (true) {
        std::ptrdiff_t n = pipe.read(chunk, sizeof chunk);
        if (n <= 0) break;
        buffer.insert(buffer.end(), chunk, chunk + n);
    }
    (void)sender.send(std::move(buffer));
    pipe.close();
}

void stream_stdout(platform::Pipe pipe, std::size_t frame_size, channel::Sender<Bytes> sender) {
    while (frame_size > 0) {
        Bytes frame(frame_size);
        if (pipe.read_full(reinterpret_cast<char*>(frame.data()), frame_size) != frame_size) break;
        if (!sender.send(std::move(frame))) break;
    }
    pipe.close();
}

std::optional<Bytes> grab(const std::filesystem::path& ffmpeg, const std::filesystem::path& media, double t,
                          std::uint32_t w, std::uint32_t h, bool accurate, bool background, PixelFormat format,
                          const std::atomic<bool>& cancel, std::chrono::milliseconds limit) {
    const std::size_t expected = std::size_t(w) * h * format.bytes_per_pixel;
    auto spawned = platform::Child::spawn(grab_command(ffmpeg, media, t, w, h, accurate, background, format));
    if (!spawned) return std::nullopt;
    platform::Child child = std::move(spawned.value());

    auto [sender, receiver] = channel::make<Bytes>();
    std::thread(capture_stdout, child.take_stdout(), expected, std::move(sender)).detach();
    const auto started = Clock::now();

    std::optional<Bytes> buffer;
    bool killed = false;
    while (true) {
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

bool grab_run(const std::filesystem::path& ffmpeg, const std::filesystem::path& media, const Job& job,
              std::uint32_t w, std::uint32_t h, double fps, PoolShared& shared,
              const channel::Sender<TileResult>& results, ports::Context& context, std::chrono::milliseconds limit) {
    auto offsets = merged_offsets(job);
    if (offsets.empty()) return true;
    std::size_t cursor = 0;
    bool alive = true;

    auto spawned = platform::Child::spawn(run_command(ffmpeg, media, job, w, h, fps));
    if (spawned) {
        platform::Child child = std::move(spawned.value());
        auto frames = start_stream(child, std::size_t(w) * h * 4);
        auto last_frame = Clock::now();
        std::size_t k = 0;
        while (true) {
            auto got = frames.recv_timeout(poll_step);
            if (got.has_value()) {
                if (k < offsets.size() && alive) {
                    std::uint32_t offset = offsets[k];
                    while (cursor < job.frames.size() && job.frames[cursor].second == offset) {
                        TileKey key = job.frames[cursor].first;
                        ++cursor;
                        if (shared.stop.load() || !results.send({key, *got.value})) {
                            alive = false;
                            break;
                        }
                        repaint::wake(context);
                    }
                }
                ++k;
                last_frame = Clock::now();
                if (!shared.stop.load()) continue;
                (void)child.kill();  // a busy run notices the stop without waiting for a pause
                break;
            }
            if (got.closed()) break;
            if (shared.stop.load() || Clock::now() - last_frame > limit) {
                (void)child.kill();
                break;
            }
        }
        (void)child.wait();
    }

    if (!alive || shared.stop.load()) return false;
    for (; cursor < job.frames.size(); ++cursor) {
        if (shared.stop.load() || !results.send({job.frames[cursor].first, std::nullopt})) return false;
        repaint::wake(context);
    }
    return true;
}

std::uint64_t grab_luma_run(const std::filesystem::path& ffmpeg, const std::filesystem::path& media, double start,
                            double span, std::uint64_t count, std::uint32_t w, std::uint32_t h,
                            std::uint64_t threads, const std::atomic<bool>& cancel,
                            const std::function<void(const Bytes&)>& consume, std::chrono::milliseconds limit) {
    auto spawned = platform::Child::spawn(luma_run_command(ffmpeg, media, start, span, count, w, h, threads));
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
            last_frame = Clock::now();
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
    return received;
}

}  // namespace thumbs
