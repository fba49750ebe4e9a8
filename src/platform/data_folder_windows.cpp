/*
 * Picks the per-user folder from APPDATA, else the executable's own folder, else returns an empty
 * path.
 */
#include "platform/data_folder.hpp"

#include "platform/environment.hpp"

namespace platform {

std::filesystem::path data_folder() {
    if (auto appdata = env_folder("APPDATA")) return *appdata / "Tolvanek";
    if (auto exe = executable_path(); exe && exe->has_parent_path()) return exe->parent_path();
    return {};
}

}  // namespace platform
