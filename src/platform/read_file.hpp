// Reading a whole file by its path, with the system's error on failure.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "base/result.hpp"
#include "platform/os_error.hpp"

namespace platform {

// Caps of the files read whole: a font is kept in memory for the life of the
// program (the largest CJK collections are about 30 MB); the settings file is a
// few kilobytes even with long lists of rules and frame sizes.
inline constexpr std::uint64_t max_font_bytes = 64ull << 20;
inline constexpr std::uint64_t max_settings_bytes = 1ull << 20;

struct ReadFileError {
    enum class Kind { System, NotAFile, TooLarge };
    Kind kind = Kind::System;
    OsError os;               // System
    std::uint64_t limit = 0;  // TooLarge
    // "No such file or directory (os error 2)", "it isn't a regular file",
    // "it is larger than 64 MB".
    std::string text() const;
};

// A regular file's bytes, at most `max_bytes` of them. The file is opened
// without waiting (a named pipe never blocks the open), and anything but a
// regular file on a disk, or a file larger than the cap, is refused before a
// byte is read.
Result<std::vector<unsigned char>, ReadFileError> read_whole_file(const std::filesystem::path& path,
                                                                 std::uint64_t max_bytes);

// The first `max_bytes` bytes of a regular file (all of a shorter one), opened
// the same way.
Result<std::vector<unsigned char>, ReadFileError> read_file_start(const std::filesystem::path& path,
                                                                 std::size_t max_bytes);

}  // namespace platform
