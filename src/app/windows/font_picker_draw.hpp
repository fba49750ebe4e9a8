// The font picker widget: a button with the current font's name that opens a
// searchable list of the installed fonts under it.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "engine/fonts/fonts.hpp"

namespace app::windows {

// Draws the button and, while open, the popup. `search` is the caller's
// search text, cleared whenever the popup opens. Returns the path of the
// font picked this frame.
std::optional<std::filesystem::path> font_picker(const Typeface* current, std::string& search);

}  // namespace app::windows
