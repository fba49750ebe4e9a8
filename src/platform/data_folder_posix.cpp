#include "platform/data_folder.hpp"

#include "platform/environment.hpp"

namespace platform {

std::filesystem::path data_folder() {
    if (auto appdata = env_folder("APPDATA")) return *appdata / "Tolvanek";
    // A relative XDG_CONFIG_HOME is invalid and ignored, as the XDG rules say.
    if (auto config = env_folder("XDG_CONFIG_HOME"); config && config->is_absolute()) return *config / "Tolvanek";
    if (auto home = env_folder("HOME")) return *home / ".config" / "Tolvanek";
    if (auto exe = executable_path(); exe && exe->has_parent_path()) return exe->parent_path();
    return {};
}

}  // namespace platform
