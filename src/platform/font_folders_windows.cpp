/*
 * Lists the user's font folder when LOCALAPPDATA is set, then the system's; neither is checked for
 * existence.
 */
#include "platform/environment.hpp"
#include "platform/font_folders.hpp"

namespace platform {

std::vector<std::filesystem::path> font_folders() {
    std::vector<std::filesystem::path> dirs;
    if (auto local = env_folder("LOCALAPPDATA")) dirs.push_back(*local / "Microsoft" / "Windows" / "Fonts");
    dirs.push_back(windows_folder().value_or(std::filesystem::path(L"C:\\Windows")) / "Fonts");
    return dirs;
}

}  // namespace platform
