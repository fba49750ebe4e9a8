// The per-user data folder, the start-up move of an old settings file, and
// opening a folder in the file manager.
#include <system_error>

#include "engine/media/media.hpp"
#include "platform/data_folder.hpp"
#include "platform/open_folder.hpp"

namespace media {

namespace fs = std::filesystem;

fs::path data_dir() { return platform::data_folder(); }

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

Status<platform::OsError> open_folder(const fs::path& folder) { return platform::open_folder(folder); }

}  // namespace media
