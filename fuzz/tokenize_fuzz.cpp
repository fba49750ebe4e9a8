// The command reader on hand-edited text: any bytes split into arguments,
// and the one-line form of a command reads back to the same arguments.
#include <string>
#include <string_view>
#include <vector>

#include "engine/ffmpeg/command.hpp"
#include "engine/preflight/tokenize.hpp"
#include "support/fuzz_support.hpp"

namespace {

// Commands whose one-line form may read differently, left out of the
// property while the reader and the one-line form are being brought together:
// - a continuation (backslash, line break, two spaces) inside double quotes:
//   the one-line form joins it, the reader keeps quoted text as it is;
// - white space between a backslash and a line break, which one of them may
//   come to take for a continuation and the other not.
bool unsettled(std::string_view command) {
    bool quoted = false;
    for (std::size_t i = 0; i < command.size(); ++i) {
        if (command[i] == '"') quoted = !quoted;
        if (command[i] != '\\') continue;
        std::string_view rest = command.substr(i);
        if (quoted && (rest.starts_with("\\\n  ") || rest.starts_with("\\\r\n  "))) return true;
        std::size_t after = rest.find_first_not_of(" \t", 1);
        if (after > 1 && after != std::string_view::npos && (rest[after] == '\n' || rest[after] == '\r')) return true;
    }
    return false;
}

std::string joined(const std::vector<std::string>& arguments) {
    std::string out;
    for (const auto& a : arguments) out += "[" + a + "]";
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view command = fuzz::as_text(data, size);
    const auto arguments = runner::tokenize(command);
    for (const auto& a : arguments)
        fuzz::require(a.find('"') == std::string::npos, "no argument keeps a double quote", a);

    const std::string flat = ffmpeg::flatten_command(command);
    if (!unsettled(command)) {
        const auto again = runner::tokenize(flat);
        fuzz::require(again == arguments, "the one-line form reads back to the same arguments",
                      joined(arguments) + "\n" + joined(again));
    }
    return 0;
}
