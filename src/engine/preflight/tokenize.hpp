// Splitting stored command text back into the arguments of the program.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace runner {

// Double quotes group (and are dropped; "" is an empty argument), Unicode
// white space outside quotes separates, and outside quotes a backslash
// followed by line breaks (blanks between them allowed) continues the line. Every other backslash is an
// ordinary character, also one before a quote (the quote still toggles).
std::vector<std::string> tokenize(std::string_view command);

}  // namespace runner
