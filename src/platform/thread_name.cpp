/*
 * Wraps the buffer version in a string, by the returned length.
 */
#include "platform/thread_name.hpp"

namespace platform {

std::string current_thread_name() {
    char buffer[64];
    return std::string(buffer, current_thread_name(buffer, sizeof buffer));
}

}  // namespace platform
