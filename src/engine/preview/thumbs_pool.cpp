/*
 * Runs ffmpeg for queued jobs on a few detached threads and sends back one message per tile, empty
 * when its decode failed. The workers share a queue under one mutex; each takes the front job,
 * grabs a single picture or streams a run, and wakes the interface after each message. A pool ends
 * through its stop flag: stop() sets it without waiting for running decodes, and the threads leave
 * by themselves, keeping the shared state alive through their own references.
 */
#include "engine/preview/thumbs_pool.hpp"

#include <cmath>
#include <thread>

#include <fmt/format.h>

#include "base/time_code.hpp"
#include "engine/ffmpeg/filter_text.hpp"
#include "engine/media/media.hpp"
#include "engine/ports/repaint.hpp"
#include "engine/preview/frame_numbers.hpp"
#include "platform/path.hpp"

namespace thumbs {

namespace {

using Clock = std::chrono::steady_clock;

// Only neighbours are compared, so this relies on the ascending offsets plan_jobs() produces: 0,
// 0, 1, 2, 2 become 0, 1, 2.
std::vector<std::uint32_t> merged_offsets(const Job& job) {
    std::vector<std::uint32_t> offsets;
    for (const auto& [key, offset] : job.frames)
        if (offsets.empty() || offsets.back() != offset) offsets.push_back(offset);
    return offsets;
}

}  // namespace

platform::ProcessSpec run_command(const std::filesystem::path& ffmpeg, const std::filesystem::path& media,
                                  const Job& job, std::uint32_t w, std::uint32_t h, double fps,
                                  const media::FrameTimes* times) {
    // Offsets 0, 6 and 12 become eq(n,0)+eq(n,6)+eq(n,12), a sum that is non-zero for exactly the
    // frames to keep.
    auto offsets = merged_offsets(job);
    std::string select;
    for (auto offset : offsets) {
        if (!select.empty()) select += '+';
        select += fmt::format("eq(n,{})", offset);
    }
    std::uint32_t last = offsets.empty() ? 0 : offsets.back();
    // Reads three frames beyond the last one needed: offset 12 at 24 fps gives 15 / 24 = 0.625 s.
    double length = (static_cast<double>(last) + 3.0) / std::fmax(fps, 1.0);
    std::string rate = ffmpeg::frame_rate_text(fps);
    platform::ProcessSpec spec = grab::decode_spec(ffmpeg, true);
    spec.args = {"-threads", "1", "-filter_threads", "1"};
    grab::Opening open = grab::opening(times, job.time);
    spec.args.insert(spec.args.end(), open.input.begin(), open.input.end());
    // The fps filter must come before select, because the offsets count frames at a steady rate.
    // The last setpts numbers the kept frames without gaps, so that the output rate does not fill
    // the holes with repeats. The order of the pictures is what ties them to the offsets.
    spec.args.insert(spec.args.end(),
                     {"-t", time_code::format_duration(length + open.lead), "-i", platform::path_to_utf8(media), "-map",
                      "0:V:0", "-frames:v", std::to_string(offsets.size()), "-vf",
                      fmt::format("{}setpts=PTS-STARTPTS,fps={},select='{}',scale={}:{},setpts=N/FRAME_RATE/TB",
                                  open.trim, rate, select, w, h),
                      "-r", rate, "-pix_fmt", "rgba", "-f", "rawvideo", "-"});
    return spec;
}

// Answers false only when the worker should end, on a stop or a lost receiver. A failed decode
// still answers true, after an empty message for each tile left without a picture.
bool grab_run(const std::filesystem::path& ffmpeg, const std::filesystem::path& media, const Job& job,
              std::uint32_t w, std::uint32_t h, double fps, PoolShared& shared,
              const channel::Sender<TileResult>& results, ports::Context& context, std::chrono::milliseconds limit,
              const media::FrameTimes* times) {
    auto offsets = merged_offsets(job);
    if (offsets.empty()) return true;
    // The first tile not yet answered; those before it have had their message.
    std::size_t cursor = 0;
    bool alive = true;

    // A failed start falls through to the loop at the end, which reports the tiles as failed.
    auto spawned = platform::Child::spawn(run_command(ffmpeg, media, job, w, h, fps, times));
    if (spawned) {
        platform::Child child = std::move(spawned.value());
        auto frames = grab::start_stream(child, std::size_t(w) * h * 4);
        auto last_frame = Clock::now();
        std::size_t k = 0;
        while (true) {
            // Waiting in short steps lets the stop flag and the time limit be checked while ffmpeg
            // is silent.
            auto got = frames.recv_timeout(grab::poll_step);
            if (got.has_value()) {
                if (k < offsets.size() && alive) {
                    std::uint32_t offset = offsets[k];
                    // The k-th picture serves each tile with the k-th distinct offset: with
                    // offsets 0, 0, 1 the first picture goes to two tiles. The bytes are therefore
                    // copied, not moved.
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
                // The limit runs from the latest picture, so a long run may take longer in total
                // as long as pictures keep coming.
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
    // Each remaining tile needs an answer: without one its key would stay in flight, and request()
    // would not queue it again for this pool.
    for (; cursor < job.frames.size(); ++cursor) {
        if (shared.stop.load() || !results.send({job.frames[cursor].first, std::nullopt})) return false;
        repaint::wake(context);
    }
    return true;
}


// A quarter of the processors, held between 2 and 4: 8 give 2, 12 give 3, 32 give 4. Zero also
// gives 2.
unsigned worker_count(unsigned parallelism) {
    if (parallelism == 0) return 2;
    unsigned n = parallelism / 4;
    return n < 2 ? 2 : n > 4 ? 4 : n;
}

// The arguments are taken by value because the detached thread can outlive the Pool that started
// it.
void worker(std::shared_ptr<PoolShared> shared, channel::Sender<TileResult> results, std::filesystem::path ffmpeg,
            std::filesystem::path media, std::uint32_t w, std::uint32_t h, double fps,
            ports::ContextHandle context, std::shared_ptr<const media::FrameIndex> index) {
    while (true) {
        Job job;
        {
            std::unique_lock lock(shared->mutex);
            while (true) {
                // Checked before the queue, so a stopped pool leaves its remaining jobs undone.
                // The loop also covers wake-ups that find the queue empty.
                if (shared->stop.load()) return;
                if (!shared->queue.empty()) break;
                shared->signal.wait(lock);
            }
            job = std::move(shared->queue.front());
            shared->queue.pop_front();
        }
        // The lock is released by now, so a slow decode holds up neither request() nor the other
        // workers.
        const media::FrameTimes* times = grab::times_of(index, shared->stop);
        if (shared->stop.load()) return;
        if (job.frames.size() == 1) {
            auto picture = grab::grab(ffmpeg, media, job.time, w, h, job.accurate, true, grab::rgba, shared->stop,
                                      grab::decode_time_limit, times);
            // A grab cut short by the stop must not be reported as a failed tile.
            if (shared->stop.load()) return;
            if (!results.send({job.frames[0].first, std::move(picture)})) return;
            repaint::wake(*context);
        } else if (!grab_run(ffmpeg, media, job, w, h, fps, *shared, results, *context, grab::decode_time_limit,
                             times)) {
            return;
        }
    }
}

Pool Pool::start(const std::filesystem::path& ffmpeg, const std::filesystem::path& media, std::uint32_t w,
                 std::uint32_t h, double fps, ports::ContextHandle context,
                 std::shared_ptr<const media::FrameIndex> index) {
    // Each worker gets a copy of the sender and this one goes when start() returns, so the channel
    // closes once the last worker has ended.
    auto [sender, receiver] = channel::make<TileResult>();
    Pool pool;
    pool.results = std::move(receiver);
    pool.shared = std::make_shared<PoolShared>();
    unsigned workers = worker_count(platform::processor_count());
    for (unsigned i = 0; i < workers; ++i)
        std::thread(worker, pool.shared, sender, ffmpeg, media, w, h, fps, context, index).detach();
    return pool;
}

Pool& Pool::operator=(Pool&& other) noexcept {
    if (this != &other) {
        // The old workers must be told before their shared state is replaced, or they would wait
        // for a signal that nobody can send.
        stop();
        results = std::move(other.results);
        requested = std::move(other.requested);
        shared = std::move(other.shared);
        in_flight = std::move(other.in_flight);
    }
    return *this;
}

Pool::~Pool() { stop(); }

void Pool::stop() {
    // Empty after a move or an earlier stop, so stopping again does nothing.
    if (!shared) return;
    shared->stop.store(true);
    {
        // A worker holds the mutex from its check of the flag until it waits. Taking it once here
        // makes sure that no worker is between the two, where it would miss the notification and
        // sleep on.
        std::lock_guard lock(shared->mutex);
    }
    shared->signal.notify_all();
    shared.reset();
}

}  // namespace thumbs
