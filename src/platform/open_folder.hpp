// Showing a folder in the system's file manager.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "base/result.hpp"
#include "platform/os_error.hpp"
#include "platform/process.hpp"

namespace platform {

// Starts the file manager on the folder; does not wait for it.
Status<OsError> open_folder(const std::filesystem::path& folder);

// The command that shows the folder: explorer by its absolute path under the
// Windows folder (no explorer.exe elsewhere is picked up), xdg-open elsewhere.
ProcessSpec file_manager_command(const std::filesystem::path& folder);

// The folder as explorer's argument: always in quotes, since explorer splits
// its command line at commas as well as at spaces ("D:\Clips\Smith,John").
// A trailing backslash is dropped except after a drive ("C:\"): before the
// closing quote it would read as an escaped quote.
std::string explorer_argument(std::string_view folder);

}  // namespace platform
