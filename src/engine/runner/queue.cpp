#include "engine/runner/queue.hpp"

#include <array>
#include <filesystem>
#include <span>
#include <thread>
#include <utility>

#include <fmt/format.h>

#include "engine/ffmpeg/files.hpp"
#include "engine/media/media.hpp"
#include "engine/runner/progress.hpp"
#include "engine/preflight/invocation.hpp"
#include "engine/preflight/tokenize.hpp"
#include "platform/path.hpp"

namespace runner {
namespace {

void repaint(const ports::ContextHandle& context) {
    if (context) context->request_repaint();
}

// A failed send means the handle is gone; the run carries on regardless.
// Starts and ends wake the interface at once, so that a finished export shows
// as done without delay. Log lines and progress come by the dozen per job:
// they wait for the update loop's next wake-up, which comes at a steady pace
// while the run lives, rather than each forcing a frame of its own.
void send(const channel::Sender<RunEvent>& events, RunEvent event, const ports::ContextHandle& context) {
    const bool streamed = std::holds_alternative<RunEvent::Log>(event.value) ||
                          std::holds_alternative<RunEvent::Progress>(event.value);
    events.send(std::move(event));
    if (!streamed) repaint(context);
}

// An output file as it was before the run, to tell a file the run wrote from
// one an earlier run left.
struct OutputFile {
    std::filesystem::path path;
    std::string_view written;  // as the command names it
    std::optional<std::filesystem::file_time_type> before;
};

// The files an ffmpeg command (one that reads an input) writes: every output
// but the null muxer's and the null device.
std::vector<OutputFile> output_files(std::span<const std::string> args) {
    std::vector<OutputFile> files;
    const preflight::Invocation inv = preflight::Invocation::parse(args);
    if (inv.inputs.empty()) return files;
    for (const preflight::File& output : inv.outputs) {
        if (output.writes_no_file()) continue;
        OutputFile file{platform::path_from_utf8(output.path), output.path, std::nullopt};
        std::error_code ec;
        if (auto time = std::filesystem::last_write_time(file.path, ec); !ec) file.before = time;
        files.push_back(std::move(file));
    }
    return files;
}

// A program that ends well but writes nothing (not ffmpeg at all, or one
// given nothing to do) must not pass for a finished export.
std::optional<std::string> unwritten_output(const std::vector<OutputFile>& files) {
    for (const OutputFile& file : files) {
        std::error_code size_error, time_error;
        const auto size = std::filesystem::file_size(file.path, size_error);
        const auto time = std::filesystem::last_write_time(file.path, time_error);
        const bool untouched = size_error || time_error || (file.before && *file.before == time);
        if (untouched) return fmt::format("The run ended without writing {}", file.written);
        if (size == 0) return fmt::format("The run left {} empty", file.written);
    }
    return std::nullopt;
}

void run_all(std::vector<Job> jobs, std::optional<std::string> ffmpeg_path, std::shared_ptr<RunShared> shared,
             channel::Sender<RunEvent> events, ports::ContextHandle context) {
    for (const Job& job : jobs) {
        if (shared->cancelled.load()) {
            events.send(RunEvent{RunEvent::Finished{job.index, RunOutcome::stopped()}});
            break;
        }
        send(events, RunEvent{RunEvent::Started{job.index}}, context);
        RunOutcome outcome = run_one(job, ffmpeg_path, *shared, events, context);
        if (outcome.is_ok() && job.passlog) ffmpeg::remove_pass_logs(*job.passlog);
        bool ok = outcome.is_ok();
        send(events, RunEvent{RunEvent::Finished{job.index, std::move(outcome)}}, context);
        if (!ok) break;
    }
    send(events, RunEvent{RunEvent::AllDone{}}, context);
}

}  // namespace

RunHandle& RunHandle::operator=(RunHandle&& other) noexcept {
    if (this != &other) {
        cancel();
        events_ = std::move(other.events_);
        shared_ = std::move(other.shared_);
    }
    return *this;
}

bool RunHandle::is_cancelling() const { return shared_ && shared_->cancelled.load(); }

void RunHandle::cancel() {
    if (!shared_) return;
    // The flag goes first: a runner that stores a new child after this sees it under the lock.
    shared_->cancelled.store(true);
    std::lock_guard lock(shared_->child_mutex);
    if (shared_->child) (void)shared_->child->kill();
}

RunHandle start(std::vector<Job> jobs, std::optional<std::string> ffmpeg_path, ports::ContextHandle context) {
    auto [sender, receiver] = channel::make<RunEvent>();
    auto shared = std::make_shared<RunShared>();
    std::thread(run_all, std::move(jobs), std::move(ffmpeg_path), shared, std::move(sender), std::move(context))
        .detach();
    return RunHandle(std::move(receiver), std::move(shared));
}

RunOutcome run_one(const Job& job, const std::optional<std::string>& ffmpeg_path, RunShared& shared,
                   const channel::Sender<RunEvent>& events, const ports::ContextHandle& context) {
    std::vector<std::string> args = tokenize(job.command);
    if (args.empty()) return RunOutcome::failed("The command is empty");

    bool named_ffmpeg = args[0] == "ffmpeg" || args[0] == "ffmpeg.exe";
    std::filesystem::path program =
        named_ffmpeg ? media::resolve_tool("ffmpeg", ffmpeg_path) : platform::path_from_utf8(args[0]);
    const std::vector<OutputFile> outputs = output_files(args);
    platform::ProcessSpec spec = media::tool_command(program);
    spec.args.assign(args.begin() + 1, args.end());
    spec.stdin_mode = platform::Stdio::Null;  // else ffmpeg reads keys from the terminal
    spec.stdout_mode = platform::Stdio::Null;
    spec.stderr_mode = platform::Stdio::Pipe;
    platform::Pipe stderr_pipe;
    {
        // Started under the lock: a stop either comes first, and nothing
        // starts, or finds the child in the slot and kills it itself. The
        // program may end right after a stop, before this thread runs again.
        std::lock_guard lock(shared.child_mutex);
        if (shared.cancelled.load()) return RunOutcome::stopped();
        auto spawned = platform::Child::spawn(spec);
        if (!spawned)
            return RunOutcome::failed(fmt::format("Could not start {}: {}", args[0], spawned.error().text()));
        stderr_pipe = spawned->take_stderr();
        shared.child = std::move(spawned).value();
    }

    JobLog log;
    LineSplitter splitter;
    auto on_line = [&](std::string line) {
        StderrLine read = log.read_line(line);
        if (auto* progress = std::get_if<Progress>(&read)) {
            send(events, RunEvent{RunEvent::Progress{job.index, progress->seconds, progress->speed}}, context);
        } else if (auto* message = std::get_if<LogLine>(&read)) {
            send(events, RunEvent{RunEvent::Log{std::move(message->line)}}, context);
        }
    };
    std::array<char, 8192> buffer;
    while (true) {
        std::ptrdiff_t n = stderr_pipe.read(buffer.data(), buffer.size());
        if (n <= 0) break;  // end of stream, or an error other than an interruption
        splitter.feed(std::string_view(buffer.data(), static_cast<std::size_t>(n)), on_line);
    }
    splitter.finish(on_line);
    stderr_pipe.close();

    std::optional<platform::Child> ended;
    {
        std::lock_guard lock(shared.child_mutex);
        ended.swap(shared.child);
    }
    if (!ended) return RunOutcome::failed("The process handle went missing");
    // Out of the slot, so a stop can no longer signal a pid that gets reaped here.
    auto status = ended->wait();

    if (shared.cancelled.load()) return RunOutcome::stopped();
    if (!status) return RunOutcome::failed(fmt::format("Could not wait for the process: {}", status.error().text()));
    if (!status->success()) return RunOutcome::failed(log.failure_message(*status));
    // ffmpeg exits with 0 after a write error at the trailer, leaving a file
    // without its index (an MP4 without moov).
    if (auto unfinished = log.write_failure()) return RunOutcome::failed(std::move(*unfinished));
    // ffmpeg ends with success after a range that holds no frame.
    if (auto empty = log.empty_output()) return RunOutcome::failed(std::move(*empty));
    if (auto unwritten = unwritten_output(outputs)) return RunOutcome::failed(std::move(*unwritten));
    return RunOutcome::ok();
}

}  // namespace runner
