// The system's modal file and folder pickers. The call waits until the user
// answers; the caller's frame is held meanwhile.
#pragma once

#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

struct FileFilter {
    std::string name;                   // "Video files"
    std::vector<std::string> patterns;  // "*.mp4", or "*" for everything
};

struct DialogAnswer {
    std::optional<std::filesystem::path> chosen;  // none when cancelled or not shown
    std::optional<std::string> failure;           // why no dialog could be shown, as a sentence
};

// `title` empty: the dialog's own.
DialogAnswer choose_file(std::span<const FileFilter> filters, std::string_view title = {});
DialogAnswer choose_folder();

// The zenity arguments of a file dialog with these filters (POSIX).
std::vector<std::string> zenity_file_args(std::span<const FileFilter> filters, std::string_view title = {});

}  // namespace platform
