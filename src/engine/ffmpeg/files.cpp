#include "engine/ffmpeg/files.hpp"

#include <algorithm>
#include <array>
#include <filesystem>
#include <system_error>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "engine/ffmpeg/filter_text.hpp"
#include "platform/folder_list.hpp"
#include "platform/path.hpp"

namespace ffmpeg {
namespace {

namespace fs = std::filesystem;

// Native names need not be UTF-8 on POSIX; a name that is no text never matches a prefix.
std::optional<std::string> utf8_name(const fs::path& p) {
    if (!platform::is_unicode_path(p)) return std::nullopt;
    return platform::path_to_utf8(p);
}

// A file name as a path library without "." and ".." entries would give it.
std::optional<fs::path> file_name_of(const fs::path& p) {
    fs::path name = p.filename();
    if (name.empty() || name == "." || name == "..") return std::nullopt;
    return name;
}

}  // namespace

std::string passlog_prefix(std::string_view output_path) {
    fs::path path = platform::path_from_utf8(output_path);
    std::string stem = "ffmpeg2pass";
    if (auto name = file_name_of(path)) stem = platform::path_to_utf8(name->stem());
    // The prefix goes into encoder options, written as paths in filters are.
    std::string folder = filter_path(platform::path_to_utf8(path.parent_path()));
    if (folder.empty()) return fmt::format("{}_passlog", stem);
    return fmt::format("{}/{}_passlog", folder, stem);
}

bool is_pass_log_ending(std::string_view rest) {
    if (rest.starts_with('-')) {
        rest.remove_prefix(1);
        while (!rest.empty() && rest.front() >= '0' && rest.front() <= '9') rest.remove_prefix(1);
    }
    return rest == ".log" || rest.starts_with(".log.");
}

void remove_pass_logs(std::string_view prefix) {
    fs::path path = platform::path_from_utf8(prefix);
    auto name = file_name_of(path);
    if (!name) return;
    std::string stem = platform::path_to_utf8(*name);
    fs::path folder = path.parent_path();
    if (folder.empty()) folder = ".";

    // Listed whole before anything is deleted, so the listing sees a still
    // folder; by the platform's listing, which reaches folders past 260
    // characters on Windows.
    auto entries = platform::list_folder(folder);
    if (!entries) return;
    std::vector<fs::path> logs;
    for (const auto& entry : *entries) {
        auto entry_name = utf8_name(entry.name);
        if (!entry_name || entry_name->size() <= stem.size() || !entry_name->starts_with(stem)) continue;
        if (!is_pass_log_ending(std::string_view(*entry_name).substr(stem.size()))) continue;
        if (entry.folder) continue;
        logs.push_back(folder / entry.name);
    }
    for (const fs::path& log : logs) {
        std::error_code remove_ec;
        fs::remove(log, remove_ec);
    }
}

}  // namespace ffmpeg
