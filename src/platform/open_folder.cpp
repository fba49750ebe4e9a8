/*
 * Starts the platform's file manager command and hands the child to a detached thread, so the
 * caller returns without waiting for it.
 */
#include "platform/open_folder.hpp"

#include <thread>

namespace platform {

std::string explorer_argument(std::string_view folder) {
    // "D:\Clips\" loses its last backslash; "C:\" has size 3 with a colon second and keeps it, and
    // a lone separator stays too.
    while (folder.size() > 1 && (folder.back() == '\\' || folder.back() == '/') &&
           !(folder.size() == 3 && folder[1] == ':'))
        folder.remove_suffix(1);
    std::string argument = "\"";
    argument += folder;
    argument += '"';
    return argument;
}

Status<OsError> open_folder(const std::filesystem::path& folder) {
    auto child = Child::spawn(file_manager_command(folder));
    if (!child) return Err(std::move(child).error());
    // The reaper only waits for its child; its outcome does not matter.
    std::thread([child = std::move(child).value()]() mutable { (void)child.wait(); }).detach();
    return Ok{};
}

}  // namespace platform
