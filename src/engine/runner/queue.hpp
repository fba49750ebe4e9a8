// The queue runner: export commands run one after another on a detached
// thread, reported as events that the interface drains once per frame. A
// job's start and end ask for a frame at once; its log lines and progress
// wait for the frame the interface draws next.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "base/channel.hpp"
#include "platform/process.hpp"
#include "engine/ports/gui_context.hpp"

namespace runner {

struct Job {
    std::string command;                 // stored multi-line form, as shown and edited
    std::optional<std::string> passlog;  // two-pass log prefix, on the last pass only
    std::uint64_t index = 0;             // queue position, passed through unchanged
};

struct RunOutcome {
    enum class Kind { Ok, Failed, Stopped };
    Kind kind = Kind::Ok;
    std::string message;  // Failed only: one line for the user

    static RunOutcome ok() { return {Kind::Ok, {}}; }
    static RunOutcome failed(std::string message) { return {Kind::Failed, std::move(message)}; }
    static RunOutcome stopped() { return {Kind::Stopped, {}}; }
    bool is_ok() const { return kind == Kind::Ok; }
    bool operator==(const RunOutcome&) const = default;
};

struct RunEvent {
    struct Started {
        std::uint64_t index;
    };
    struct Progress {
        std::uint64_t index;
        double seconds;               // output time ffmpeg reports
        std::optional<double> speed;  // only when positive
    };
    struct Log {
        std::string line;  // exactly as read
    };
    struct Finished {
        std::uint64_t index;
        RunOutcome outcome;
    };
    struct AllDone {};

    std::variant<Started, Progress, Log, Finished, AllDone> value;
};

// What the handle shares with the runner thread.
struct RunShared {
    std::atomic<bool> cancelled{false};
    std::mutex child_mutex;
    std::optional<platform::Child> child;  // the running ffmpeg
};

// The interface's hold on a run. Move-only; dropping it stops the run, and a
// moved-from handle stops nothing.
class RunHandle {
public:
    RunHandle(channel::Receiver<RunEvent> events, std::shared_ptr<RunShared> shared)
        : events_(std::move(events)), shared_(std::move(shared)) {}
    RunHandle(const RunHandle&) = delete;
    RunHandle& operator=(const RunHandle&) = delete;
    RunHandle(RunHandle&& other) noexcept = default;
    RunHandle& operator=(RunHandle&& other) noexcept;
    ~RunHandle() { cancel(); }

    // Never blocks: an event, nothing waiting yet, or the run's thread gone.
    channel::Received<RunEvent> try_recv() { return events_.try_recv(); }
    bool is_cancelling() const;
    // Sets the stop flag and kills the running child; returns at once.
    void cancel();

private:
    channel::Receiver<RunEvent> events_;
    std::shared_ptr<RunShared> shared_;
};

// Starts the run's thread and lets it go; the jobs run in list order.
// ffmpeg_path is the configured program, none when the setting is empty.
RunHandle start(std::vector<Job> jobs, std::optional<std::string> ffmpeg_path, ports::ContextHandle context);

// Runs one job to its end, sending its progress and log events.
RunOutcome run_one(const Job& job, const std::optional<std::string>& ffmpeg_path, RunShared& shared,
                   const channel::Sender<RunEvent>& events, const ports::ContextHandle& context);

}  // namespace runner
