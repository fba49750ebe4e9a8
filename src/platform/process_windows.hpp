// The Windows command line of a child, shared by spawn and the length check.
#pragma once

#include <string>
#include <vector>

namespace platform {

// The program's path quoted, then each argument one space apart, quoted by
// the CommandLineToArgvW rules (or as given when `verbatim`).
std::wstring command_line(const std::wstring& application, const std::vector<std::string>& args, bool verbatim);

}  // namespace platform
