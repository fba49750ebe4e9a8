#include <limits.h>
#include <unistd.h>

#include <algorithm>
#include <string>

#include "platform/command_limit.hpp"

extern char** environ;

namespace platform {

namespace {

// Linux's MAX_ARG_STRLEN (32 pages of 4 KiB): one argument, its null included.
constexpr std::size_t max_argument_bytes = 131072;
// Linux also holds the total to three quarters of the default stack limit
// (_STK_LIM / 4 * 3), whatever a raised stack limit makes sysconf say.
constexpr std::size_t kernel_total_cap = 6u << 20;

std::size_t total_limit() {
    const long reported = ::sysconf(_SC_ARG_MAX);
    if (reported <= 0) return max_argument_bytes;  // POSIX's least ARG_MAX is smaller still; Linux's old fixed one
    return std::min(static_cast<std::size_t>(reported), kernel_total_cap);
}

}  // namespace

std::optional<CommandTooLong> command_too_long(std::string_view program, const std::vector<std::string>& args) {
    std::size_t total = std::max<std::size_t>(program.size(), PATH_MAX) + 1 + sizeof(char*);
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::size_t bytes = args[i].size() + 1;
        if (bytes > max_argument_bytes)
            return CommandTooLong{CommandTooLong::Kind::Argument, bytes, max_argument_bytes, i};
        total += bytes + sizeof(char*);
    }
    for (char** e = environ; e && *e; ++e) total += std::char_traits<char>::length(*e) + 1 + sizeof(char*);
    const std::size_t limit = total_limit();
    if (total > limit) return CommandTooLong{CommandTooLong::Kind::Total, total, limit};
    return std::nullopt;
}

}  // namespace platform
