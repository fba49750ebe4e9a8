#include "platform/read_file.hpp"

#include <cstdio>

namespace platform {

// The system's own opening is in the *_posix / *_windows units.
std::FILE* open_for_reading(const std::filesystem::path& path);
OsError last_file_error();

Result<std::vector<unsigned char>, OsError> read_whole_file(const std::filesystem::path& path) {
    std::FILE* file = open_for_reading(path);
    if (!file) return Err(last_file_error());
    std::vector<unsigned char> bytes;
    unsigned char buffer[65536];
    for (;;) {
        std::size_t n = std::fread(buffer, 1, sizeof buffer, file);
        bytes.insert(bytes.end(), buffer, buffer + n);
        if (n < sizeof buffer) break;
    }
    bool failed = std::ferror(file) != 0;
    auto error = failed ? last_file_error() : OsError{};
    std::fclose(file);
    if (failed) return Err(error);
    bytes.shrink_to_fit();
    return bytes;
}

}  // namespace platform
