#include "platform/thread_name.hpp"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <pthread.h>
#if defined(__linux__)
#include <sys/prctl.h>
#endif

namespace platform {

namespace {

// Names set through this layer; a fixed buffer so a signal handler can read it.
thread_local char own_name[64];
thread_local std::size_t own_name_length = 0;

#if defined(__GLIBC__)
extern "C" char* program_invocation_short_name;
#endif

// The system's name of the calling thread, or nothing when it is just the
// program's name, which every thread nobody named inherits.
std::size_t system_name(char* out, std::size_t size) noexcept {
    char name[32] = {};
#if defined(__linux__)
    if (::prctl(PR_GET_NAME, name, 0, 0, 0) != 0) return 0;
#else
    if (pthread_getname_np(pthread_self(), name, sizeof name) != 0) return 0;
#endif
    std::size_t length = ::strnlen(name, sizeof name);
    if (length == 0) return 0;
#if defined(__GLIBC__)
    // The kernel keeps 15 bytes of the program's name.
    const char* program = program_invocation_short_name;
    if (program && ::strncmp(name, program, 15) == 0 && ::strnlen(program, 15) == length) return 0;
#endif
    length = std::min(length, size);
    std::memcpy(out, name, length);
    return length;
}

}  // namespace

void set_current_thread_name(std::string_view name) {
    own_name_length = std::min(name.size(), sizeof own_name);
    std::memcpy(own_name, name.data(), own_name_length);
    // The system refuses names of 16 bytes or more (ERANGE): give it the start.
    std::string cut(name.substr(0, 15));
    pthread_setname_np(pthread_self(), cut.c_str());
}

std::size_t current_thread_name(char* out, std::size_t size) noexcept {
    std::size_t length = 0;
    if (own_name_length > 0) {
        length = std::min(own_name_length, size);
        std::memcpy(out, own_name, length);
        return length;
    }
    length = system_name(out, size);
    if (length > 0) return length;
    static constexpr char unnamed[] = "unnamed";
    length = std::min(sizeof unnamed - 1, size);
    std::memcpy(out, unnamed, length);
    return length;
}

}  // namespace platform
