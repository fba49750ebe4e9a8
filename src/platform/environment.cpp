/*
 * Treats a variable set to nothing like an unset one, so no caller joins names onto an empty path.
 */
#include "platform/environment.hpp"

#include "platform/path.hpp"

namespace platform {

std::optional<std::filesystem::path> env_folder(const char* name) {
    auto value = env(name);
    if (!value || value->empty()) return std::nullopt;
    return path_from_utf8(*value);
}

}  // namespace platform
