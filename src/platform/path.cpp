/*
 * Replaces what is not valid text, so two different paths can give the same result.
 */
#include "platform/path.hpp"

#include "base/text.hpp"

namespace platform {

std::string path_text(const std::filesystem::path& path) { return text::decode_lossy(path_to_utf8(path)); }

}  // namespace platform
