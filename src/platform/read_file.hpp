// Reading a whole file by its path, with the system's error on failure.
#pragma once

#include <filesystem>
#include <vector>

#include "base/result.hpp"
#include "platform/os_error.hpp"

namespace platform {

Result<std::vector<unsigned char>, OsError> read_whole_file(const std::filesystem::path& path);

}  // namespace platform
