// Paths as the text given to children, settings and the interface, and back.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace platform {

// On Windows the text is UTF-8 (paths are UTF-16 there; what cannot be
// represented becomes U+FFFD, never an exception); on POSIX the bytes pass
// unchanged.
std::filesystem::path path_from_utf8(std::string_view text);
std::string path_to_utf8(const std::filesystem::path& path);

// The path as text to show or to store: its UTF-8 form, with bytes that are
// not UTF-8 (possible on POSIX) replaced by U+FFFD.
std::string path_text(const std::filesystem::path& path);

// Whether the path is text: valid UTF-8 bytes on POSIX, UTF-16 without an
// unpaired surrogate on Windows.
bool is_unicode_path(const std::filesystem::path& path);

}  // namespace platform
