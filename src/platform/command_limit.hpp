// The longest command the system starts, measured as Child::spawn passes it.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

struct CommandTooLong {
    enum class Kind {
        CommandLine,  // Windows: the whole quoted command line, in UTF-16 characters
        Argument,     // POSIX: one argument, in bytes
        Total,        // POSIX: all arguments and the environment, in bytes
    };
    Kind kind = Kind::CommandLine;
    std::size_t length = 0;  // with the terminating null(s) the system counts
    std::size_t limit = 0;
    std::size_t argument = 0;  // Argument: its index in `args`
};

// Why the system would refuse to start `program` with `args` for their
// length; none when they fit. Windows: the command line as spawn quotes it,
// with its null, within 32,767 characters. POSIX: each argument with its null
// within 131,072 bytes, and the arguments, the inherited environment and
// their pointers within sysconf(_SC_ARG_MAX). A bare or short program name
// counts as long as the system's longest usual path, since the runner may
// start it by a full path that the caller does not know yet.
std::optional<CommandTooLong> command_too_long(std::string_view program, const std::vector<std::string>& args);

}  // namespace platform
