// Finding ffmpeg and ffprobe, and running short queries of them under a time limit.
#include <chrono>
#include <memory>
#include <system_error>
#include <thread>

#include <fmt/format.h>

#include "engine/media/media.hpp"
#include "base/text.hpp"

#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace media {

std::string RunError::text() const {
    switch (kind) {
        case Kind::Spawn:
            return os.text();
        case Kind::Timeout:
            return fmt::format("no answer after {} s", std::chrono::duration_cast<std::chrono::seconds>(limit).count());
        case Kind::Wait:
            return fmt::format("couldn't wait for it: {}", os.text());
    }
    return os.text();
}

std::string exit_status_text(const platform::ExitStatus& status) { return status.text(); }

namespace {

// Whether a file beside the executable stands for the tool.
bool counts_as_tool(const std::filesystem::path& path) {
#ifdef _WIN32
    std::error_code ec;
    return std::filesystem::exists(path, ec);
#else
    // A folder of that name in a build tree must not capture every run.
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(path.c_str(), X_OK) == 0;
#endif
}

// What one reader thread collects. Shared with the thread, so a reader that
// is let go on a timeout never writes into freed memory.
struct Drain {
    std::string bytes;
    bool failed = false;
};

// Reads the pipe to its end; a read error ends the reading and keeps what was read.
std::string drain(platform::Pipe pipe) {
    std::string bytes;
    char buffer[64 * 1024];
    while (true) {
        std::ptrdiff_t n = pipe.read(buffer, sizeof buffer);
        if (n <= 0) break;
        bytes.append(buffer, static_cast<std::size_t>(n));
    }
    pipe.close();
    return bytes;
}

std::thread start_drain(platform::Pipe pipe, std::shared_ptr<Drain> drained) {
    return std::thread([pipe = std::move(pipe), drained = std::move(drained)]() mutable {
        try {
            drained->bytes = drain(std::move(pipe));
        } catch (...) {
            // A reader that failed counts as having read nothing.
            drained->bytes.clear();
            drained->failed = true;
        }
    });
}

}  // namespace

std::filesystem::path resolve_tool(std::string_view tool, const std::optional<std::string>& configured) {
    if (configured && !configured->empty()) return platform::path_from_utf8(*configured);
#ifdef _WIN32
    std::string file = fmt::format("{}.exe", tool);
#else
    std::string file(tool);
#endif
    if (auto exe = platform::executable_path(); exe && exe->has_parent_path()) {
        auto beside = exe->parent_path() / file;
        if (counts_as_tool(beside)) return beside;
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

    auto out = std::make_shared<Drain>();
    auto err = std::make_shared<Drain>();
    std::thread out_reader, err_reader;
    try {
        out_reader = start_drain(child.take_stdout(), out);
        err_reader = start_drain(child.take_stderr(), err);
    } catch (const std::system_error&) {
        // No thread for a reader: nothing can go on sensibly.
        platform::kill_and_wait(child);
        if (out_reader.joinable()) out_reader.join();
        throw;
    }
    auto let_go = [&] {
        out_reader.detach();
        err_reader.detach();
    };

    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (true) {
        auto polled = child.try_wait();
        if (!polled) {
            platform::kill_and_wait(child);
            let_go();
            return Err(RunError{RunError::Kind::Wait, std::move(polled).error(), {}});
        }
        if (auto status = *polled) {
            out_reader.join();
            err_reader.join();
            ToolOutput output;
            output.exit = *status;
            // A signal death must never read as success.
            output.status = status->exited ? status->code : 128 + status->signal;
            output.stdout_bytes = std::move(out->bytes);
            output.stderr_bytes = std::move(err->bytes);
            return output;
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            platform::kill_and_wait(child);
            let_go();
            return Err(RunError{RunError::Kind::Timeout, {}, limit});
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

Result<std::string, std::string> run_tool(const std::filesystem::path& program, std::string_view argument) {
    ProcessDescription description = tool_command(program);
    description.args = {"-hide_banner", std::string(argument)};
    auto run = output_within(description);
    if (!run) return Err(run.error().text());
    if (!run->exit.success()) return Err(fmt::format("exited with {}", exit_status_text(run->exit)));
    return text::decode_lossy(run->stdout_bytes);
}

}  // namespace media
