/*
 * Turns the platform layer's verdict on a command's length into one sentence for the user, or
 * nothing when the command fits. The program is split from its arguments for the query, and the
 * kind of limit that was hit picks the wording.
 */
#include "engine/preflight/length.hpp"

#include <fmt/format.h>

#include "platform/command_limit.hpp"

namespace preflight {

std::optional<std::string> length_problem(const std::vector<std::string>& arguments) {
    if (arguments.empty()) return std::nullopt;
    // Skipping the program with begin() + 1 is valid because an empty vector has already returned.
    const std::vector<std::string> args(arguments.begin() + 1, arguments.end());
    const auto too_long = platform::command_too_long(arguments.front(), args);
    if (!too_long) return std::nullopt;
    using Kind = platform::CommandTooLong::Kind;
    switch (too_long->kind) {
        case Kind::CommandLine:
            return fmt::format("The command line is {} characters long, and Windows starts no program with more than {}",
                               too_long->length, too_long->limit);
        case Kind::Argument: {
            // The index counts within args, so at - 1 is the word before the long one; at 0 has
            // none to name, and a lone "-" gets the general sentence.
            const std::size_t at = too_long->argument;
            // Name the option the long value belongs to.
            if (at > 0 && args[at - 1].size() > 1 && args[at - 1].front() == '-')
                return fmt::format("The value of {} is {} bytes long, and the system takes at most {} in one argument",
                                   args[at - 1], too_long->length, too_long->limit);
            return fmt::format("An argument of the command is {} bytes long, and the system takes at most {} in one",
                               too_long->length, too_long->limit);
        }
        case Kind::Total:
            return fmt::format(
                "The command and the environment come to {} bytes, and the system starts no program with more than {}",
                too_long->length, too_long->limit);
    }
    return std::nullopt;
}

}  // namespace preflight
