// Listing a folder's entries.
#pragma once

#include <filesystem>
#include <vector>

#include "base/result.hpp"
#include "platform/os_error.hpp"

namespace platform {

struct FolderEntry {
    std::filesystem::path name;  // the entry's own name, not its path
    bool folder = false;         // a folder itself, not a link to one
    bool link = false;           // a symbolic link (Windows: any reparse point)
};

// The entries of `folder` without "." and "..", in the system's order. On
// Windows the folder may lie past 260 characters, where the C runtime's
// folder reading (and with it std::filesystem::directory_iterator) fails.
Result<std::vector<FolderEntry>, OsError> list_folder(const std::filesystem::path& folder);

}  // namespace platform
