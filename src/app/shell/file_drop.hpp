// Files dragged onto the window: the name shown while one hovers, and the
// first dropped entry worth opening.
#pragma once

#include <filesystem>
#include <optional>
#include <span>
#include <string>

namespace app::shell {

struct DropLook {
    std::optional<std::string> hovered_name;  // empty when the entry has no file name
    std::optional<std::filesystem::path> dropped;
};

// Folders, missing paths and empty entries are skipped without a word.
DropLook look_at_drop(const std::optional<std::string>& hovered, std::span<const std::filesystem::path> dropped);

// "Drop to open {}", or "Drop to open" for an empty name.
std::string drop_caption(const std::string& name);

}  // namespace app::shell
