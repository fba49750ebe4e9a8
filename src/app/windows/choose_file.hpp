// The native file dialog: zenity run with an argument list (none when it is
// absent: the choice is then cancelled).
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace app::windows {

struct FileFilter {
    std::string name;
    std::vector<std::string> extensions;  // "exe", "*"
};

struct FileRequest {
    std::string title;  // empty: the dialog's own
    std::vector<FileFilter> filters;
};

// zenity's arguments for the request.
std::vector<std::string> zenity_arguments(const FileRequest& request);
// Blocks until the user chooses (the path as text) or cancels (none).
std::optional<std::string> choose_file(const FileRequest& request);

}  // namespace app::windows
