#include <algorithm>

#include "platform/command_limit.hpp"
#include "platform/path.hpp"
#include "platform/process_windows.hpp"
#include "platform/windows.hpp"

namespace platform {

namespace {

// CreateProcessW's limit of the command line, its null included.
constexpr std::size_t max_command_line = 32767;

}  // namespace

std::optional<CommandTooLong> command_too_long(std::string_view program, const std::vector<std::string>& args) {
    const std::wstring application = path_from_utf8(program).native();
    const std::wstring line = command_line(application, args, false);
    // The program's quoted path starts the line; a longer one may stand there.
    const std::size_t quoted_program = command_line(application, {}, false).size();
    const std::size_t length = line.size() - quoted_program + std::max<std::size_t>(quoted_program, MAX_PATH + 2) + 1;
    if (length > max_command_line) return CommandTooLong{CommandTooLong::Kind::CommandLine, length, max_command_line};
    return std::nullopt;
}

}  // namespace platform
