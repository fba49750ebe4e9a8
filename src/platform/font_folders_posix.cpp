/*
 * Builds the list from the environment and two fixed system folders, without checking that they
 * exist.
 */
#include "platform/environment.hpp"
#include "platform/font_folders.hpp"

namespace platform {

std::vector<std::filesystem::path> font_folders() {
    std::vector<std::filesystem::path> dirs;
    auto home = env_folder("HOME");
    // XDG_DATA_HOME takes the place of ~/.local/share; with neither it nor HOME set, only the two
    // system folders remain.
    if (auto data = env_folder("XDG_DATA_HOME"))
        dirs.push_back(*data / "fonts");
    else if (home)
        dirs.push_back(*home / ".local" / "share" / "fonts");
    if (home) dirs.push_back(*home / ".fonts");
    dirs.push_back("/usr/local/share/fonts");
    dirs.push_back("/usr/share/fonts");
    return dirs;
}

}  // namespace platform
