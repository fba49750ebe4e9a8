#include <cerrno>
#include <cstdio>

#include "platform/read_file.hpp"

namespace platform {

std::FILE* open_for_reading(const std::filesystem::path& path) { return std::fopen(path.c_str(), "rb"); }

OsError last_file_error() { return OsError::from_code(errno); }

}  // namespace platform
