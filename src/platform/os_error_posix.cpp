#include <cerrno>
#include <cstring>

#include "platform/os_error.hpp"

namespace platform {

OsError OsError::last() { return from_code(errno); }

OsError OsError::from_code(int code) {
    char buffer[256];
    // GNU strerror_r returns the message, which may not be in the buffer.
    const char* message = strerror_r(code, buffer, sizeof buffer);
    return {code, message ? message : "unknown error"};
}

}  // namespace platform
