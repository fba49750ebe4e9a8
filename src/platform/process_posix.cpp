#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <thread>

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

namespace {

// The children not yet waited for, by pid (= process group id); 0 is a free
// slot. Lock-free so that a crash handler can read it.
constexpr std::size_t child_slots = 256;
std::atomic<pid_t> running_children[child_slots];
static_assert(std::atomic<pid_t>::is_always_lock_free);

void remember_child(pid_t pid) {
    for (auto& slot : running_children) {
        pid_t free = 0;
        if (slot.compare_exchange_strong(free, pid)) return;
    }
    // All slots taken: the parent-death signal still ends it with the program.
}

void forget_child(pid_t pid) {
    for (auto& slot : running_children) {
        pid_t expected = pid;
        if (slot.compare_exchange_strong(expected, 0)) return;
    }
}

// What the forking thread needs, all prepared before the fork: the child
// may only make async-signal-safe calls.
struct ForkRequest {
    const char* path = nullptr;
    char* const* argv = nullptr;
    char* const* envp = nullptr;
    Stdio modes[3] = {Stdio::Inherit, Stdio::Inherit, Stdio::Inherit};
    int child_ends[3] = {-1, -1, -1};
    bool lower_priority = false;
    bool tied = true;  // dies with the program
    // Results.
    pid_t pid = -1;
    int error = 0;
    bool done = false;
};

[[noreturn]] void run_child(const ForkRequest& request, pid_t parent, volatile int* error) {
    // A tree of its own, so that a kill reaches what the child starts.
    ::setpgid(0, 0);
    // Dies with the program. The signal follows the forking thread, which
    // never ends; a parent already gone before the call is caught by getppid.
    if (request.tied) {
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (::getppid() != parent) ::_exit(127);
    }
    for (int i = 0; i < 3; ++i) {
        int fd = -1;
        if (request.modes[i] == Stdio::Null) {
            do {
                fd = ::open("/dev/null", i == 0 ? O_RDONLY : O_WRONLY);
            } while (fd < 0 && errno == EINTR);
        } else if (request.modes[i] == Stdio::Pipe) {
            fd = request.child_ends[i];
        } else {
            continue;
        }
        // The ends sit above 2, so dup2 makes a copy without close-on-exec.
        if (fd < 0 || ::dup2(fd, i) < 0) {
            *error = errno;
            ::_exit(127);
        }
        if (request.modes[i] == Stdio::Null) ::close(fd);
    }
    if (request.lower_priority) {
        errno = 0;
        int current = ::getpriority(PRIO_PROCESS, 0);
        if (errno == 0) ::setpriority(PRIO_PROCESS, 0, current + 10 > 19 ? 19 : current + 10);
    }
    // The program's handlers (the crash log) mean nothing in the child.
    struct sigaction default_action {};
    default_action.sa_handler = SIG_DFL;
    for (int sig = 1; sig < NSIG; ++sig) {
        struct sigaction old {};
        if (::sigaction(sig, nullptr, &old) != 0) continue;
        bool handled = (old.sa_flags & SA_SIGINFO) || (old.sa_handler != SIG_DFL && old.sa_handler != SIG_IGN);
        if (handled || sig == SIGPIPE) ::sigaction(sig, &default_action, nullptr);
    }
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    ::execve(request.path, request.argv, request.envp);
    *error = errno;
    ::_exit(127);
}

void fork_child(ForkRequest& request) {
    // No signal handler may run in the child while it shares our memory.
    sigset_t all, old;
    sigfillset(&all);
    pthread_sigmask(SIG_SETMASK, &all, &old);
    volatile int error = 0;
    const pid_t parent = ::getpid();
    pid_t pid = ::vfork();
    if (pid == 0) run_child(request, parent, &error);
    if (pid < 0) {
        request.error = errno;
    } else if (error != 0) {
        // The child has ended already (vfork waits for exec or _exit): reap it.
        request.error = error;
        int status = 0;
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
    } else {
        request.pid = pid;
        if (request.tied) remember_child(pid);
    }
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
}

// The one thread every child is forked from. It lives as long as the
// program, so the children's parent-death signal fires only when the
// program dies, never when the worker thread that asked for a child ends.
class Forker {
public:
    static Forker& get() {
        pthread_mutex_lock(&creation);
        if (!instance) {
            instance = new Forker();  // never destroyed: children may start during exit
            static bool hooked = pthread_atfork(nullptr, nullptr, forked) == 0;
            (void)hooked;
        }
        Forker* forker = instance;
        pthread_mutex_unlock(&creation);
        return *forker;
    }

    void run(ForkRequest& request) {
        std::unique_lock lock(mutex_);
        queue_.push_back(&request);
        wake_.notify_all();
        done_.wait(lock, [&] { return request.done; });
    }

private:
    Forker() {
        // Signals stay with the other threads.
        sigset_t all, old;
        sigfillset(&all);
        pthread_sigmask(SIG_SETMASK, &all, &old);
        std::thread thread;
        try {
            thread = std::thread([this] { serve(); });
        } catch (...) {
            pthread_sigmask(SIG_SETMASK, &old, nullptr);
            throw;
        }
        thread.detach();
        pthread_sigmask(SIG_SETMASK, &old, nullptr);
    }

    void serve() {
        std::unique_lock lock(mutex_);
        while (true) {
            wake_.wait(lock, [&] { return !queue_.empty(); });
            ForkRequest* request = queue_.front();
            queue_.pop_front();
            lock.unlock();
            fork_child(*request);
            lock.lock();
            request->done = true;
            done_.notify_all();
        }
    }

    // A forked copy of the program (a test's child) has neither the thread
    // nor our children: it starts afresh, leaving the old state untouched.
    static void forked() {
        creation = PTHREAD_MUTEX_INITIALIZER;
        instance = nullptr;
        for (auto& slot : running_children) slot.store(0);
    }

    static inline pthread_mutex_t creation = PTHREAD_MUTEX_INITIALIZER;
    static inline Forker* instance = nullptr;

    std::mutex mutex_;
    std::condition_variable wake_, done_;
    std::deque<ForkRequest*> queue_;
};

}  // namespace

void kill_all_children() noexcept {
    for (auto& slot : running_children) {
        pid_t pid = slot.load();
        if (pid > 0) ::kill(-pid, SIGKILL);
    }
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

    ForkRequest request;
    request.path = program_text.c_str();
    request.argv = argv.data();
    request.envp = environment;
    for (int i = 0; i < 3; ++i) {
        request.modes[i] = modes[i];
        // The child's end: stdin reads, the others write.
        request.child_ends[i] = i == 0 ? guard.fds[0] : guard.fds[2 * i + 1];
    }
    request.lower_priority = (spec.creation_flags & BELOW_NORMAL_PRIORITY_CLASS) != 0;
    request.tied = !spec.outlives_program;
    Forker::get().run(request);
    if (request.error != 0) return Err(OsError::from_code(request.error));

    Child child;
    child.id_ = request.pid;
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
        forget_child(static_cast<pid_t>(id_));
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
        forget_child(static_cast<pid_t>(id_));
        ended_ = decode(status);
        return *ended_;
    }
}

Status<OsError> Child::kill() {
    if (!valid()) return Err(OsError::from_code(ECHILD));
    const auto pid = static_cast<pid_t>(id_);
    // The group outlives an ended child while anything it started runs, and
    // its id is not given to a new process until the group is empty.
    if (::kill(-pid, SIGKILL) == 0) return Ok{};
    if (errno != ESRCH) return Err(OsError::last());
    if (ended_) return Ok{};
    // A child that moved to a group of its own.
    if (::kill(pid, SIGKILL) != 0 && errno != ESRCH) return Err(OsError::last());
    return Ok{};
}

}  // namespace platform
