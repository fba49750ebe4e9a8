// Putting a file on the system clipboard, as a file a file manager can paste.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "base/result.hpp"
#include "platform/process.hpp"

namespace platform {

// Success, or a ready-to-show error text. Blocks until the clipboard program
// has ended. The path is absolute.
Status<std::string> put_file_on_clipboard(const std::filesystem::path& full);

// Runs a clipboard program to its end, reading its error output while it
// runs (a program that fills that pipe must not stall), and judges it: its
// first non-empty error line, else "NAME failed (exit code: 1)". The input
// text goes to standard input, which is then closed (none: the null device).
Status<std::string> run_clipboard_program(const std::string& name, ProcessSpec spec, std::string_view input);

}  // namespace platform
