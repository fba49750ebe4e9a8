/*
 * Answers from the C library's environment, Linux's /proc and the scheduler; a lookup that fails
 * gives none or a fallback value, not an error.
 */
#include <sched.h>
#include <unistd.h>

#include <cstdlib>
#include <system_error>

#include "platform/environment.hpp"

namespace platform {

std::optional<std::string> env(const char* name) {
    const char* value = std::getenv(name);
    if (!value) return std::nullopt;
    return std::string(value);
}

std::optional<std::filesystem::path> executable_path() {
    std::error_code ec;
    auto path = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec || path.empty()) return std::nullopt;
    return path;
}

std::optional<std::filesystem::path> windows_folder() { return std::nullopt; }

unsigned processor_count() {
    cpu_set_t set;
    CPU_ZERO(&set);
    // The affinity mask counts the processors this thread may run on: pinned to 2 of 16, it gives
    // 2. The call fails when the system's mask is larger than cpu_set_t, and the online count
    // below takes over.
    if (sched_getaffinity(0, sizeof set, &set) == 0) {
        int n = CPU_COUNT(&set);
        if (n > 0) return static_cast<unsigned>(n);
    }
    long n = sysconf(_SC_NPROCESSORS_ONLN);
    return n > 0 ? static_cast<unsigned>(n) : 1;
}

}  // namespace platform
