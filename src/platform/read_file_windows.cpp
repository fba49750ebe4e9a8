#include <cstdio>
#include <cstdlib>

#include "platform/read_file.hpp"

namespace platform {

// By the wide path: the narrow one would go through the code page.
std::FILE* open_for_reading(const std::filesystem::path& path) { return _wfopen(path.c_str(), L"rb"); }

OsError last_file_error() { return OsError::from_code(static_cast<int>(_doserrno)); }

}  // namespace platform
