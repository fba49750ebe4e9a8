// Child processes: the one place that creates them. POSIX forks from one
// long-lived thread with close-on-exec pipes; Windows uses CreateProcessW
// with an explicit handle list. The program is searched for here, never in
// the working folder.
//
// Every child heads a tree of its own (a process group on POSIX, a job
// object on Windows) and kill ends the whole tree. No child outlives the
// program: on POSIX each gets SIGKILL when the program dies (a parent-death
// signal, set from the thread that forks, which never ends), and on Windows
// every tree sits in one job that ends when the program's last handle to it
// closes.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/result.hpp"
#include "platform/environment.hpp"
#include "platform/os_error.hpp"
#include "platform/path.hpp"

namespace platform {

// Windows creation flags; kept on every platform so callers state their intent.
inline constexpr std::uint32_t CREATE_NO_WINDOW = 0x08000000;
inline constexpr std::uint32_t BELOW_NORMAL_PRIORITY_CLASS = 0x00004000;

enum class Stdio { Inherit, Null, Pipe };

struct ProcessSpec {
    std::string program;  // a path, or a bare name searched for at spawn
    std::vector<std::string> args;
    std::vector<std::pair<std::string, std::string>> env_add;  // added to the inherited environment
    std::uint32_t creation_flags = 0;  // BELOW_NORMAL_PRIORITY_CLASS lowers the priority on POSIX too
    Stdio stdin_mode = Stdio::Inherit;
    Stdio stdout_mode = Stdio::Inherit;
    Stdio stderr_mode = Stdio::Inherit;
    // Windows: the arguments go into the command line exactly as given, one
    // space apart, for programs that split their command line by rules of
    // their own (explorer splits at commas). Ignored elsewhere.
    bool verbatim_args = false;
    // A program handed to the desktop (a file manager, a browser) stays when
    // this one ends: it is neither tied to the program's life nor killed by
    // the crash handlers.
    bool outlives_program = false;
};

struct ExitStatus {
    bool exited = true;  // false: ended by a signal (POSIX)
    int code = 0;        // exit code when exited (Windows: the 32-bit code)
    int signal = 0;
    bool success() const { return exited && code == 0; }
    // "exit code: 1", "exit code: 0xc0000005", "terminated by signal 9"
    std::string text() const;
    // How it ended, as a clause: "exited with exit code: 1", "terminated by signal 9".
    std::string ended_text() const;
};

// What Pipe::read_all collected.
struct PipeBytes {
    std::string bytes;
    bool over_limit = false;  // more than the limit came; the reading stopped there
    bool failed = false;      // a read error ended the reading; the bytes are what came before
};

// One end of a pipe. Reads retry on EINTR.
class Pipe {
public:
    Pipe() = default;
    explicit Pipe(std::intptr_t handle) : handle_(handle) {}
    Pipe(const Pipe&) = delete;
    Pipe& operator=(const Pipe&) = delete;
    Pipe(Pipe&& other) noexcept : handle_(std::exchange(other.handle_, -1)) {}
    Pipe& operator=(Pipe&& other) noexcept;
    ~Pipe() { close(); }

    // Bytes read, 0 at end of file, -1 on error.
    std::ptrdiff_t read(char* buffer, std::size_t size);
    // Reads until size bytes are in, end of file or an error; returns the count.
    std::size_t read_full(char* buffer, std::size_t size);
    // Reads to the end of file, or until more than `limit` bytes came.
    PipeBytes read_all(std::size_t limit = SIZE_MAX);
    // Reads what is already in the pipe, without waiting for more.
    std::string read_ready();
    // Writes everything; false on error (a reader that is gone is an error, not a signal).
    bool write_all(const char* data, std::size_t size);
    void close();

private:
    std::intptr_t handle_ = -1;
};

// A started child. Move-only; dropping it closes its pipes but neither kills
// nor waits: the owner kills and waits.
class Child {
public:
    static Result<Child, OsError> spawn(const ProcessSpec& spec);

    Child() = default;
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;
    Child(Child&& other) noexcept;
    Child& operator=(Child&& other) noexcept;
    ~Child();

    bool valid() const;
    std::int64_t id() const { return id_; }
    Pipe take_stdin() { return std::move(stdin_); }
    Pipe take_stdout() { return std::move(stdout_); }
    Pipe take_stderr() { return std::move(stderr_); }

    // None while it still runs.
    Result<std::optional<ExitStatus>, OsError> try_wait();
    Result<ExitStatus, OsError> wait();
    // Forceful (SIGKILL, TerminateJobObject) and for the child's whole tree,
    // what it started included, even after the child itself ended; an
    // already ended tree is no error.
    Status<OsError> kill();

private:
    std::int64_t id_ = -1;        // pid on POSIX, also the id of its process group
    std::intptr_t handle_ = -1;   // process handle on Windows
    std::intptr_t job_ = -1;      // the tree's job object on Windows
    std::optional<ExitStatus> ended_;
    Pipe stdin_, stdout_, stderr_;
};

// Kills (errors ignored) then waits (errors ignored).
void kill_and_wait(Child& child);

// Kills the trees of every child not yet waited for, at once. For the crash
// handlers: async-signal-safe on POSIX, allocation-free on Windows.
void kill_all_children() noexcept;

// The program search: the executable's folder, then (Windows) the system
// folders, then every non-empty PATH entry; never the working folder.
// On Windows ".exe" is added to a name without an extension.
std::optional<std::filesystem::path> find_program(const std::string& name);

// The program file `name` stands for in `folder` (".exe" added on Windows),
// when it is there: on POSIX only a regular executable file counts (a folder
// named "ffmpeg" in a build tree must not capture every run).
std::optional<std::filesystem::path> program_in(const std::filesystem::path& folder, std::string_view name);

}  // namespace platform
