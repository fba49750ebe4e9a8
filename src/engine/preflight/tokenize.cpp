/*
 * Splits command text into arguments in one pass over its bytes, copying ordinary stretches as
 * whole runs. Text gathers in current until white space outside quotes or the end of the input
 * closes the argument.
 */
#include "engine/preflight/tokenize.hpp"

#include <algorithm>

#include "base/text.hpp"
#include "engine/ffmpeg/command.hpp"

namespace runner {

std::vector<std::string> tokenize(std::string_view command) {
    // Printable ASCII but quotes and backslashes never breaks an argument: copied as a run.
    const auto plain = [](char b) { return b > ' ' && b < '\x7F' && b != '"' && b != '\\'; };
    std::vector<std::string> arguments;
    std::string current;
    // An argument can exist while current is still empty, so started records it: "" gives an empty
    // argument, while repeated blanks give none.
    bool started = false, quoted = false;
    std::size_t i = 0;
    while (i < command.size()) {
        char c = command[i];
        if (c == '"') {
            quoted = !quoted;
            started = true;
            ++i;
            continue;
        }
        if (quoted) {
            // Inside quotes only the closing quote counts.
            const std::size_t close = std::min(command.find('"', i), command.size());
            // Without a closing quote the rest of the text joins the argument. Otherwise i stops
            // on the quote, which the next round toggles.
            current.append(command.substr(i, close - i));
            i = close;
            continue;
        }
        if (plain(c)) {
            std::size_t end = i + 1;
            while (end < command.size() && plain(command[end])) ++end;
            current.append(command.substr(i, end - i));
            started = true;
            i = end;
            continue;
        }
        if (std::size_t n = text::white_space_length(command, i)) {
            if (started) arguments.push_back(std::move(current));
            // The string was moved from, so it is cleared before reuse.
            current.clear();
            started = false;
            i += n;
            continue;
        }
        if (c == '\\') {
            if (std::size_t n = ffmpeg::continuation_length(command, i)) {
                i += n;  // a continuation reads as nothing
                continue;
            }
        }
        current.push_back(c);
        started = true;
        ++i;
    }
    if (started) arguments.push_back(std::move(current));
    return arguments;
}

}  // namespace runner
