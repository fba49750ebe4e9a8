#include "engine/preview/thumbs_pool.hpp"

#include <thread>

#include "platform/process.hpp"
#include "engine/ports/repaint.hpp"
#include "engine/preview/grab.hpp"

namespace thumbs {

unsigned worker_count(unsigned parallelism) {
    if (parallelism == 0) return 2;
    unsigned n = parallelism / 4;
    return n < 2 ? 2 : n > 4 ? 4 : n;
}

void worker(std::shared_ptr<PoolShared> shared, channel::Sender<TileResult> results, std::filesystem::path ffmpeg,
            std::filesystem::path media, std::uint32_t w, std::uint32_t h, double fps,
            ports::ContextHandle context) {
    while (true) {
        Job job;
        {
            std::unique_lock lock(shared->mutex);
            while (true) {
                if (shared->stop.load()) return;
                if (!shared->queue.empty()) break;
                shared->signal.wait(lock);
            }
            job = std::move(shared->queue.front());
            shared->queue.pop_front();
        }
        if (job.frames.size() == 1) {
            auto picture = grab(ffmpeg, media, job.time, w, h, job.accurate, true, rgba, shared->stop);
            if (shared->stop.load()) return;
            if (!results.send({job.frames[0].first, std::move(picture)})) return;
            repaint::wake(*context);
        } else if (!grab_run(ffmpeg, media, job, w, h, fps, *shared, results, *context)) {
            return;
        }
    }
}

Pool Pool::start(const std::filesystem::path& ffmpeg, const std::filesystem::path& media, std::uint32_t w,
                 std::uint32_t h, double fps, ports::ContextHandle context) {
    auto [sender, receiver] = channel::make<TileResult>();
    Pool pool;
    pool.results = std::move(receiver);
    pool.shared = std::make_shared<PoolShared>();
    unsigned workers = worker_count(platform::processor_count());
    for (unsigned i = 0; i < workers; ++i)
        std::thread(worker, pool.shared, sender, ffmpeg, media, w, h, fps, context).detach();
    return pool;
}

Pool& Pool::operator=(Pool&& other) noexcept {
    if (this != &other) {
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
    if (!shared) return;
    shared->stop.store(true);
    {
        std::lock_guard lock(shared->mutex);
    }
    shared->signal.notify_all();
    shared.reset();
}

}  // namespace thumbs
