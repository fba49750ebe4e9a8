// Paths past MAX_PATH for the wide file functions.
#pragma once

#include <filesystem>
#include <string>

namespace platform {

// The path as the wide file functions (CreateFileW, MoveFileExW…) should get
// it: an absolute path too long for the classic limit gets the \\?\ prefix
// (\\?\UNC\ for a share), which lifts the limit whether or not the system
// has long paths enabled. The prefix turns off the system's own clean-up,
// so the path is first made lexically normal with backslashes. Shorter,
// relative and already prefixed paths are returned unchanged.
std::wstring win32_path(const std::filesystem::path& path);

}  // namespace platform
