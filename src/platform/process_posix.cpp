#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <map>

#include "platform/process.hpp"

extern char** environ;

namespace platform {
namespace {

bool is_executable_file(const std::filesystem::path& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

// Closes the descriptors it holds unless released.
struct FdGuard {
    int fds[6] = {-1, -1, -1, -1, -1, -1};
    ~FdGuard() {
        for (int fd : fds)
            if (fd != -1) ::close(fd);
    }
};

std::vector<std::string> merged_environment(const std::vector<std::pair<std::string, std::string>>& added) {
    std::map<std::string, std::string> vars;
    for (char** e = environ; e && *e; ++e) {
        std::string entry = *e;
        auto eq = entry.find('=');
        if (eq == std::string::npos) continue;
        vars[entry.substr(0, eq)] = entry.substr(eq + 1);
    }
    for (const auto& [name, value] : added) vars[name] = value;
    std::vector<std::string> out;
    for (const auto& [name, value] : vars) out.push_back(name + "=" + value);
    return out;
}

}  // namespace

std::ptrdiff_t Pipe::read(char* buffer, std::size_t size) {
    if (handle_ == -1) return -1;
    while (true) {
        ssize_t n = ::read(static_cast<int>(handle_), buffer, size);
        if (n < 0 && errno == EINTR) continue;
        return n;
    }
}

std::string Pipe::read_ready() {
    std::string out;
    if (handle_ == -1) return out;
    char buffer[4096];
    while (true) {
        pollfd p{static_cast<int>(handle_), POLLIN, 0};
        int r = ::poll(&p, 1, 0);
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0 || !(p.revents & (POLLIN | POLLHUP))) break;
        std::ptrdiff_t n = read(buffer, sizeof buffer);
        if (n <= 0) break;
        out.append(buffer, static_cast<std::size_t>(n));
    }
    return out;
}

bool Pipe::write_all(const char* data, std::size_t size) {
    if (handle_ == -1) return false;
    // A reader that has gone away must give EPIPE, not kill the whole program
    // with SIGPIPE: block it on this thread and take back the one it raised.
    sigset_t pipe_signal, old_mask;
    sigemptyset(&pipe_signal);
    sigaddset(&pipe_signal, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipe_signal, &old_mask);
    sigset_t pending;
    sigpending(&pending);
    const bool was_pending = sigismember(&pending, SIGPIPE) == 1;
    bool ok = true;
    while (size > 0) {
        ssize_t n = ::write(static_cast<int>(handle_), data, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            if (n < 0 && errno == EPIPE && !was_pending) {
                timespec no_wait{0, 0};
                while (sigtimedwait(&pipe_signal, nullptr, &no_wait) < 0 && errno == EINTR) {
                }
            }
            ok = false;
            break;
        }
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    pthread_sigmask(SIG_SETMASK, &old_mask, nullptr);
    return ok;
}

void Pipe::close() {
    if (handle_ != -1) ::close(static_cast<int>(std::exchange(handle_, -1)));
}

std::optional<std::filesystem::path> program_in(const std::filesystem::path& folder, std::string_view name) {
    auto candidate = folder / std::string(name);
    if (!is_executable_file(candidate)) return std::nullopt;
    return candidate;
}

std::optional<std::filesystem::path> find_program(const std::string& name) {
    if (name.empty()) return std::nullopt;
    if (name.find('/') != std::string::npos) return std::filesystem::path(name);
    if (auto exe = executable_path(); exe && exe->has_parent_path()) {
        auto beside = exe->parent_path() / name;
        if (is_executable_file(beside)) return beside;
    }
    const char* path = std::getenv("PATH");
    std::string_view rest = path ? path : "";
    while (true) {
        auto colon = rest.find(':');
        std::string_view entry = rest.substr(0, colon);
        // Empty and relative entries would search the working folder.
        if (!entry.empty() && entry.front() == '/') {
            auto candidate = std::filesystem::path(entry) / name;
            if (is_executable_file(candidate)) return candidate;
        }
        if (colon == std::string_view::npos) break;
        rest.remove_prefix(colon + 1);
    }
    return std::nullopt;
}

Result<Child, OsError> Child::spawn(const ProcessSpec& spec) {
    auto program = find_program(spec.program);
    if (!program) return Err(OsError::layer("program not found"));

    FdGuard guard;  // [0,1] stdin, [2,3] stdout, [4,5] stderr: read end, write end
    const Stdio modes[3] = {spec.stdin_mode, spec.stdout_mode, spec.stderr_mode};
    for (int i = 0; i < 3; ++i) {
        if (modes[i] != Stdio::Pipe) continue;
        int p[2];
        if (::pipe2(p, O_CLOEXEC) != 0) return Err(OsError::last());
        guard.fds[2 * i] = p[0];
        guard.fds[2 * i + 1] = p[1];
    }
    // When this program runs with a standard stream closed, a pipe may land on
    // descriptor 0-2 and be overwritten by another stream's set-up in the
    // child. Move such ends above 2 (still close-on-exec).
    for (int& fd : guard.fds) {
        if (fd < 0 || fd > 2) continue;
        int moved = ::fcntl(fd, F_DUPFD_CLOEXEC, 3);
        if (moved < 0) return Err(OsError::last());
        ::close(fd);
        fd = moved;
    }

    posix_spawn_file_actions_t actions;
    if (int rc = posix_spawn_file_actions_init(&actions); rc != 0) return Err(OsError::from_code(rc));
    for (int i = 0; i < 3; ++i) {
        int added = 0;
        if (modes[i] == Stdio::Null) {
            added = posix_spawn_file_actions_addopen(&actions, i, "/dev/null", i == 0 ? O_RDONLY : O_WRONLY, 0);
        } else if (modes[i] == Stdio::Pipe) {
            // The child's end: stdin reads, the others write. dup2 clears close-on-exec on the copy only.
            int child_end = i == 0 ? guard.fds[0] : guard.fds[2 * i + 1];
            added = posix_spawn_file_actions_adddup2(&actions, child_end, i);
        }
        // A stream left unset would hand the child ours (a terminal ffmpeg reads keys from).
        if (added != 0) {
            posix_spawn_file_actions_destroy(&actions);
            return Err(OsError::from_code(added));
        }
    }
    posix_spawnattr_t attributes;
    if (int rc = posix_spawnattr_init(&attributes); rc != 0) {
        posix_spawn_file_actions_destroy(&actions);
        return Err(OsError::from_code(rc));
    }
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    sigset_t no_mask;
    sigemptyset(&no_mask);
    posix_spawnattr_setsigmask(&attributes, &no_mask);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);

    std::string program_text = program->string();
    std::vector<char*> argv;
    argv.push_back(program_text.data());
    std::vector<std::string> args = spec.args;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);

    std::vector<std::string> env_strings;
    std::vector<char*> envp;
    char** environment = environ;
    if (!spec.env_add.empty()) {
        env_strings = merged_environment(spec.env_add);
        for (auto& e : env_strings) envp.push_back(e.data());
        envp.push_back(nullptr);
        environment = envp.data();
    }

    pid_t pid = -1;
    int rc = posix_spawn(&pid, program_text.c_str(), &actions, &attributes, argv.data(), environment);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    if (rc != 0) return Err(OsError::from_code(rc));

    if (spec.creation_flags & BELOW_NORMAL_PRIORITY_CLASS) {
        errno = 0;
        int current = ::getpriority(PRIO_PROCESS, static_cast<id_t>(pid));
        if (errno == 0) ::setpriority(PRIO_PROCESS, static_cast<id_t>(pid), std::min(current + 10, 19));
    }

    Child child;
    child.id_ = pid;
    if (modes[0] == Stdio::Pipe) child.stdin_ = Pipe(std::exchange(guard.fds[1], -1));
    if (modes[1] == Stdio::Pipe) child.stdout_ = Pipe(std::exchange(guard.fds[2], -1));
    if (modes[2] == Stdio::Pipe) child.stderr_ = Pipe(std::exchange(guard.fds[4], -1));
    return child;
}

Child& Child::operator=(Child&& other) noexcept {
    if (this != &other) {
        id_ = std::exchange(other.id_, -1);
        handle_ = std::exchange(other.handle_, -1);
        ended_ = std::exchange(other.ended_, std::nullopt);
        stdin_ = std::move(other.stdin_);
        stdout_ = std::move(other.stdout_);
        stderr_ = std::move(other.stderr_);
    }
    return *this;
}

Child::~Child() = default;

bool Child::valid() const { return id_ > 0; }

namespace {
ExitStatus decode(int status) {
    ExitStatus s;
    if (WIFEXITED(status)) {
        s.exited = true;
        s.code = WEXITSTATUS(status);
    } else {
        s.exited = false;
        s.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    }
    return s;
}
}  // namespace

Result<std::optional<ExitStatus>, OsError> Child::try_wait() {
    if (ended_) return std::optional<ExitStatus>(ended_);
    if (!valid()) return Err(OsError::from_code(ECHILD));
    while (true) {
        int status = 0;
        pid_t r = ::waitpid(static_cast<pid_t>(id_), &status, WNOHANG);
        if (r < 0 && errno == EINTR) continue;
        if (r < 0) return Err(OsError::last());
        if (r == 0) return std::optional<ExitStatus>();
        ended_ = decode(status);
        return std::optional<ExitStatus>(ended_);
    }
}

Result<ExitStatus, OsError> Child::wait() {
    if (ended_) return *ended_;
    if (!valid()) return Err(OsError::from_code(ECHILD));
    while (true) {
        int status = 0;
        pid_t r = ::waitpid(static_cast<pid_t>(id_), &status, 0);
        if (r < 0 && errno == EINTR) continue;
        if (r < 0) return Err(OsError::last());
        ended_ = decode(status);
        return *ended_;
    }
}

Status<OsError> Child::kill() {
    if (ended_) return Ok{};
    if (!valid()) return Err(OsError::from_code(ECHILD));
    if (::kill(static_cast<pid_t>(id_), SIGKILL) != 0 && errno != ESRCH) return Err(OsError::last());
    return Ok{};
}

}  // namespace platform
