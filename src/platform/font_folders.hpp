// Where the system and the user keep installed fonts.
#pragma once

#include <filesystem>
#include <vector>

namespace platform {

// Per-user folders first. Windows: %LOCALAPPDATA%\Microsoft\Windows\Fonts,
// then the Windows folder's Fonts. Elsewhere the folders fontconfig reads.
std::vector<std::filesystem::path> font_folders();

}  // namespace platform
