// The font picker's rules: which installed fonts a search lists, and where
// the list starts when it opens.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "engine/fonts/fonts.hpp"

namespace app::windows {

// Positions in `fonts` of those whose lower-cased name holds every word of
// the search (split at white space, lower-cased), in list order; every font
// when the search has no word.
std::vector<std::size_t> matching_fonts(const std::vector<SystemFont>& fonts, std::string_view search);

// The row the list opens at so the current font shows fourth: its place in
// the listed rows minus 3, never below 0; 0 when it is not listed.
std::size_t opening_row(const std::vector<SystemFont>& fonts, const std::vector<std::size_t>& listed,
                        const std::filesystem::path& current);

// A row's hover text: where the font's file is.
std::string font_tip(const SystemFont& font);

}  // namespace app::windows
