/*
 * Forks a child to run a test body and hands its exit status back through waitpid. The fault
 * helpers change the calling process for good, so they belong inside that body, where the change
 * ends with the child. The Windows stubs just report failure.
 */
#include "child_faults.hpp"

#ifdef _WIN32
// No fork on Windows: the faults cannot be arranged in a child there, and
// the tests that need them are left out of the Windows run.
namespace testing_support {

int run_in_child(const std::function<int()>&) { return -1; }
bool make_read_only(const std::filesystem::path&) { return false; }
bool limit_file_size(unsigned long) { return false; }

}  // namespace testing_support
#else
#include <csignal>
#include <sched.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace testing_support {

int run_in_child(const std::function<int()>& body) {
    pid_t pid = fork();
    if (pid < 0) return -1;
    if (pid == 0) {
        int status = 100;
        try {
            status = body();
        } catch (...) {
            status = 101;
        }
        // Skips the exit handlers and stdio flushing inherited from the test program, which would
        // otherwise run here too.
        _exit(status);
    }
    int status = 0;
    while (waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) return -1;
    }
    // Only the low 8 bits survive: a body returning 256 reads as 0, one returning -1 as 255.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool make_read_only(const std::filesystem::path& folder) {
    if (geteuid() != 0) return chmod(folder.c_str(), 0555) == 0;
    if (unshare(CLONE_NEWNS) != 0) return false;
    // Without private propagation the mounts below could spread back to the parent's namespace.
    if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) return false;
    if (mount(folder.c_str(), folder.c_str(), nullptr, MS_BIND, nullptr) != 0) return false;
    // The first bind call ignores a read-only flag, hence this remount.
    return mount(nullptr, folder.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) == 0;
}

bool limit_file_size(unsigned long bytes) {
    signal(SIGXFSZ, SIG_IGN);
    rlimit limit{bytes, bytes};
    return setrlimit(RLIMIT_FSIZE, &limit) == 0;
}

}  // namespace testing_support
#endif
