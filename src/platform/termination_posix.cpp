#include "platform/termination.hpp"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <utility>

#include "platform/thread.hpp"

namespace platform {

namespace {

// The signal handler's only work: the signal's number into a pipe, which a
// watcher thread reads. Both ends close on exec, so no child inherits them.
int wake_fd = -1;
volatile sig_atomic_t signals_seen = 0;

void end_by(int sig) {
    ::signal(sig, SIG_DFL);
    ::raise(sig);
}

extern "C" void on_signal(int sig) {
    // A second request while the first is still being served (a save or a
    // child that hangs) ends the program the system's way.
    if (signals_seen) {
        end_by(sig);
        return;
    }
    signals_seen = 1;
    const int saved = errno;
    const unsigned char byte = static_cast<unsigned char>(sig);
    [[maybe_unused]] ssize_t n = ::write(wake_fd, &byte, 1);
    errno = saved;
}

}  // namespace

void on_termination(std::function<bool()> stop) {
    static std::atomic<bool> installed{false};
    if (installed.exchange(true)) return;
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0) return;
    // Only the write end is non-blocking: the handler never waits on it.
    ::fcntl(fds[0], F_SETFL, ::fcntl(fds[0], F_GETFL) & ~O_NONBLOCK);
    wake_fd = fds[1];
    const int read_fd = fds[0];
    spawn("termination", [read_fd, stop = std::move(stop)] {
        unsigned char byte;
        while (true) {
            const ssize_t n = ::read(read_fd, &byte, 1);
            if (n == 1) {
                if (!stop()) end_by(byte);
            } else if (n < 0 && errno == EINTR) {
                continue;
            } else {
                return;
            }
        }
    }).detach();
    struct sigaction action {};
    action.sa_handler = on_signal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int sig : {SIGTERM, SIGINT, SIGHUP}) {
        // A signal ignored by whoever started the program (nohup, a shell's
        // background job) stays ignored.
        struct sigaction old {};
        if (::sigaction(sig, nullptr, &old) == 0 && old.sa_handler == SIG_IGN) continue;
        ::sigaction(sig, &action, nullptr);
    }
}

}  // namespace platform
