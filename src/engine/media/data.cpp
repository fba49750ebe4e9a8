// The per-user data folder, the start-up move of an old settings file, and
// opening a folder in the file manager.
#include <system_error>
#include <thread>

#include "engine/media/media.hpp"

namespace media {

namespace fs = std::filesystem;

namespace {

std::optional<fs::path> env_folder(const char* name) {
    auto value = platform::env(name);
    if (!value || value->empty()) return std::nullopt;
    return platform::path_from_utf8(*value);
}

}  // namespace

fs::path data_dir() {
    if (auto appdata = env_folder("APPDATA")) return *appdata / "Tolvanek";
#ifndef _WIN32
    // A relative XDG_CONFIG_HOME is invalid and ignored, as the XDG rules say.
    if (auto config = env_folder("XDG_CONFIG_HOME"); config && config->is_absolute()) return *config / "Tolvanek";
    if (auto home = env_folder("HOME")) return *home / ".config" / "Tolvanek";
#endif
    if (auto exe = platform::executable_path(); exe && exe->has_parent_path()) return exe->parent_path();
    return fs::path();
}

fs::path data_file(std::string_view name) {
    fs::path folder = data_dir();
    if (!folder.empty()) {
        std::error_code ec;
        fs::create_directories(folder, ec);
    }
    return folder / platform::path_from_utf8(name);
}

bool copy_in_file(const fs::path& from, const fs::path& to) {
    fs::path temporary = to;
    temporary += ".moving";
    std::error_code ec;
    fs::remove(temporary, ec);
    if (!fs::copy_file(from, temporary, ec)) {
        fs::remove(temporary, ec);
        return false;
    }
    // The target may have appeared meanwhile; it is never overwritten.
    if (fs::symlink_status(to, ec).type() != fs::file_type::not_found) {
        fs::remove(temporary, ec);
        return false;
    }
    fs::rename(temporary, to, ec);
    if (ec) {
        fs::remove(temporary, ec);
        return false;
    }
    fs::remove(from, ec);
    return true;
}

void move_in_file(const fs::path& from, const fs::path& to) {
    std::error_code ec;
    // Anything already there, even a dangling link, is kept (rename would
    // replace it); so is whatever cannot be looked at.
    if (fs::symlink_status(to, ec).type() != fs::file_type::not_found) return;
    if (!fs::is_regular_file(from, ec)) return;
    fs::rename(from, to, ec);
    if (!ec) return;
    copy_in_file(from, to);
}

void move_in_old_files() {
    const char* name = "config.json";
    fs::path old_path = name;
    if (auto exe = platform::executable_path()) old_path = exe->parent_path() / name;
    fs::path new_path = data_file(name);
    if (old_path == new_path) return;
    move_in_file(old_path, new_path);
}

Status<platform::OsError> open_folder(const fs::path& folder) {
    platform::ProcessSpec spec;
#ifdef _WIN32
    // By its absolute path, so no explorer.exe elsewhere is picked up.
    auto windows = env_folder("SystemRoot");
    if (!windows) windows = env_folder("WINDIR");
    spec.program = platform::path_to_utf8(windows ? *windows / "explorer.exe" : fs::path("C:\\Windows\\explorer.exe"));
#else
    spec.program = "xdg-open";
#endif
    spec.args = {platform::path_to_utf8(folder)};
    auto child = platform::Child::spawn(spec);
    if (!child) return Err(std::move(child).error());
    // The reaper only waits for its child; its outcome does not matter.
    std::thread([child = std::move(child).value()]() mutable { (void)child.wait(); }).detach();
    return Ok{};
}

}  // namespace media
