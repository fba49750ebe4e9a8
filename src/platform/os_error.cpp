/*
 * Formats an error for display: code 5 with "Access is denied." reads "Access is denied. (os error
 * 5)".
 */
#include "platform/os_error.hpp"

#include <fmt/format.h>

namespace platform {

std::string OsError::text() const {
    if (code == 0) return message;
    return fmt::format("{} (os error {})", message, code);
}

}  // namespace platform
