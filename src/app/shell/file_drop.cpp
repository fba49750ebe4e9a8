#include "app/shell/file_drop.hpp"

#include <system_error>

#include "base/text.hpp"

namespace app::shell {

DropLook look_at_drop(const std::optional<std::string>& hovered, std::span<const std::filesystem::path> dropped) {
    DropLook look;
    if (hovered) {
        const std::filesystem::path path(*hovered);
        look.hovered_name = path.has_filename() ? text::decode_lossy(path.filename().string()) : std::string();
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
