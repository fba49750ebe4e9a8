#include "app/shell/file_drop.hpp"

#include <system_error>

#include "platform/path.hpp"

namespace app::shell {

DropLook look_at_drop(const std::optional<std::string>& hovered, std::span<const std::filesystem::path> dropped) {
    DropLook look;
    if (hovered) {
        // Through the platform's UTF-8 pair: a plain path from a string would
        // read it in the ANSI code page on Windows.
        const std::filesystem::path path = platform::path_from_utf8(*hovered);
        look.hovered_name =
            path.has_filename() ? platform::path_text(path.filename()) : std::string();
    }
    for (const auto& path : dropped) {
        std::error_code error;
        if (!path.empty() && std::filesystem::is_regular_file(path, error)) {
            look.dropped = path;
            break;
        }
    }
    return look;
}

std::string drop_caption(const std::string& name) { return name.empty() ? "Drop to open" : "Drop to open " + name; }

}  // namespace app::shell
