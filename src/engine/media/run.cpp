// Finding ffmpeg and ffprobe, and running short queries of them under a time limit.
#include <chrono>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>

#include <fmt/format.h>

#include "base/text.hpp"
#include "engine/media/media.hpp"

namespace media {

std::string RunError::text() const {
    switch (kind) {
        case Kind::Spawn:
            return os.text();
        case Kind::Timeout:
            return fmt::format("no answer after {} s", std::chrono::duration_cast<std::chrono::seconds>(limit).count());
        case Kind::Wait:
            return fmt::format("couldn't wait for it: {}", os.text());
        case Kind::TooMuchOutput:
            return fmt::format("wrote more than {} MiB of output, so it was stopped", tool_output_limit >> 20);
        case Kind::TooMuchErrorOutput:
            return fmt::format("wrote more than {} MiB of error output, so it was stopped", tool_output_limit >> 20);
    }
    return os.text();
}

std::string exit_status_text(const platform::ExitStatus& status) { return status.text(); }

namespace {

// What one reader thread collects. Shared with the thread, so a reader that
// is let go (on a timeout, or a grandchild holding the pipe) never writes
// into freed memory.
struct Reading {
    std::mutex mutex;
    bool done = false;
    platform::PipeBytes got;
};

std::thread start_reading(platform::Pipe pipe, std::shared_ptr<Reading> reading) {
    return std::thread([pipe = std::move(pipe), reading = std::move(reading)]() mutable {
        platform::PipeBytes got;
        try {
            got = pipe.read_all(tool_output_limit);
        } catch (...) {
            // A reader that failed counts as having read nothing.
            got = {};
            got.failed = true;
        }
        pipe.close();
        std::lock_guard lock(reading->mutex);
        reading->got = std::move(got);
        reading->done = true;
    });
}

// Whether the reading has ended, and then whether it overran the limit.
struct ReadState {
    bool done = false;
    bool over_limit = false;
};

ReadState state_of(Reading& reading) {
    std::lock_guard lock(reading.mutex);
    return {reading.done, reading.done && reading.got.over_limit};
}

}  // namespace

std::filesystem::path resolve_tool(std::string_view tool, const std::optional<std::string>& configured) {
    if (configured && !configured->empty()) return platform::path_from_utf8(*configured);
    if (auto exe = platform::executable_path(); exe && exe->has_parent_path()) {
        if (auto beside = platform::program_in(exe->parent_path(), tool)) return *beside;
    }
    return std::filesystem::path(std::string(tool));
}

ProcessDescription tool_command(const std::filesystem::path& program) {
    ProcessDescription description;
    description.program = platform::path_to_utf8(program);
    description.creation_flags = platform::CREATE_NO_WINDOW;
    return description;
}

Result<ToolOutput, RunError> output_within(const ProcessDescription& description) {
    return output_within(description, tool_time_limit);
}

Result<ToolOutput, RunError> output_within(const ProcessDescription& description, std::chrono::milliseconds limit) {
    ProcessDescription spec = description;
    spec.stdin_mode = platform::Stdio::Null;
    spec.stdout_mode = platform::Stdio::Pipe;
    spec.stderr_mode = platform::Stdio::Pipe;
    auto spawned = platform::Child::spawn(spec);
    if (!spawned) return Err(RunError{RunError::Kind::Spawn, std::move(spawned).error(), {}});
    platform::Child child = std::move(spawned).value();

    auto out = std::make_shared<Reading>();
    auto err = std::make_shared<Reading>();
    std::thread out_reader, err_reader;
    try {
        out_reader = start_reading(child.take_stdout(), out);
        err_reader = start_reading(child.take_stderr(), err);
    } catch (const std::system_error&) {
        // No thread for a reader: nothing can go on sensibly.
        platform::kill_and_wait(child);
        if (out_reader.joinable()) out_reader.join();
        throw;
    }
    // Stops the child and leaves the readers to end on their own.
    auto fail = [&](RunError error) -> Result<ToolOutput, RunError> {
        platform::kill_and_wait(child);
        out_reader.detach();
        err_reader.detach();
        return Err(std::move(error));
    };

    const auto deadline = std::chrono::steady_clock::now() + limit;
    std::optional<platform::ExitStatus> ended;
    while (true) {
        ReadState out_state = state_of(*out), err_state = state_of(*err);
        if (out_state.over_limit) return fail(RunError{RunError::Kind::TooMuchOutput, {}, {}});
        if (err_state.over_limit) return fail(RunError{RunError::Kind::TooMuchErrorOutput, {}, {}});
        if (!ended) {
            auto polled = child.try_wait();
            if (!polled) return fail(RunError{RunError::Kind::Wait, std::move(polled).error(), {}});
            ended = *polled;
        }
        // Done once the child has ended and both pipes are closed: a child it
        // started may still hold them, and the limit covers that wait too.
        if (ended && out_state.done && err_state.done) break;
        if (std::chrono::steady_clock::now() >= deadline) return fail(RunError{RunError::Kind::Timeout, {}, limit});
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    out_reader.join();
    err_reader.join();
    ToolOutput output;
    output.exit = *ended;
    // A signal death must never read as success.
    output.status = ended->exited ? ended->code : 128 + ended->signal;
    output.stdout_bytes = std::move(out->got.bytes);
    output.stderr_bytes = std::move(err->got.bytes);
    return output;
}

Result<std::string, std::string> run_tool(const std::filesystem::path& program, std::string_view argument) {
    ProcessDescription description = tool_command(program);
    description.args = {"-hide_banner", std::string(argument)};
    auto run = output_within(description);
    if (!run) return Err(run.error().text());
    if (!run->exit.success()) return Err(run->exit.ended_text());
    return text::decode_lossy(run->stdout_bytes);
}

}  // namespace media
