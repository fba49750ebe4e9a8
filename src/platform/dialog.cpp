/*
 * Turns file filters into zenity command-line arguments.
 */
#include "platform/dialog.hpp"

namespace platform {

std::vector<std::string> zenity_file_args(std::span<const FileFilter> filters, std::string_view title) {
    std::vector<std::string> args{"--file-selection"};
    if (!title.empty()) args.push_back("--title=" + std::string(title));
    for (const FileFilter& filter : filters) {
        // The filter "Video files" with "*.mp4" and "*.mkv" becomes "--file-filter=Video files |
        // *.mp4 *.mkv".
        std::string arg = "--file-filter=" + filter.name + " |";
        for (const std::string& pattern : filter.patterns) arg += " " + pattern;
        args.push_back(std::move(arg));
    }
    return args;
}

}  // namespace platform
