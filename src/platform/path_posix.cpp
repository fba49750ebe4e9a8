/*
 * Copies path bytes in both directions without checking them, so a name that is not UTF-8 survives
 * the round trip.
 */
#include "platform/path.hpp"

#include "base/text.hpp"

namespace platform {

std::filesystem::path path_from_utf8(std::string_view text) { return std::filesystem::path(std::string(text)); }

std::string path_to_utf8(const std::filesystem::path& path) { return path.native(); }

bool is_unicode_path(const std::filesystem::path& path) {
    const std::string& bytes = path.native();
    // Lossy decoding replaces invalid bytes, so only valid text comes back unchanged.
    return text::decode_lossy(bytes) == bytes;
}

}  // namespace platform
