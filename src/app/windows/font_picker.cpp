/*
 * Narrows a font list to a search and finds the row to scroll to, handing fonts around as
 * positions instead of copies. `opening_row` looks through the positions that `matching_fonts`
 * returned, so both need the same font list in the same order.
 */
#include "app/windows/font_picker.hpp"

#include <string>

#include "base/text.hpp"
#include "platform/path.hpp"

namespace app::windows {

std::vector<std::size_t> matching_fonts(const std::vector<SystemFont>& fonts, std::string_view search) {
    std::vector<std::string> words;
    for (std::string_view word : text::split_white_space(search)) words.push_back(text::to_lower(word));
    std::vector<std::size_t> listed;
    if (words.empty()) {
        listed.resize(fonts.size());
        for (std::size_t i = 0; i < fonts.size(); ++i) listed[i] = i;
        return listed;
    }
    for (std::size_t i = 0; i < fonts.size(); ++i) {
        const std::string name = text::to_lower(fonts[i].name);
        // Words may match in any order and inside longer words: "sans no" lists "Noto Sans".
        bool all = true;
        for (const std::string& word : words)
            if (name.find(word) == std::string::npos) {
                all = false;
                break;
            }
        if (all) listed.push_back(i);
    }
    return listed;
}

std::size_t opening_row(const std::vector<SystemFont>& fonts, const std::vector<std::size_t>& listed,
                        const std::filesystem::path& current) {
    for (std::size_t row = 0; row < listed.size(); ++row)
        // Compared component by component: "a//b" names the same file as "a/b".
        if (fonts[listed[row]].path.compare(current) == 0) return row < 3 ? 0 : row - 3;
    return 0;
}

std::string font_tip(const SystemFont& font) { return platform::path_text(font.path); }

}  // namespace app::windows
