// The PowerShell command that puts a file on the clipboard. Windows only.
#pragma once

#include <filesystem>

#include "platform/process.hpp"

namespace platform {

// PowerShell by its absolute path under the Windows folder, with a fixed
// command; the file's path, in its ordinary form (never "\\?\"), travels in
// the variable TOLVANEK_CLIPBOARD_FILE, so no quoting of it can go wrong.
ProcessSpec clipboard_command(const std::filesystem::path& full);

}  // namespace platform
