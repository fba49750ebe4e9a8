// The interface fonts as plain data: font files by name, and families that
// list font names in fallback order. The toolkit builds them into its atlas.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace ports {

inline constexpr const char* proportional_family = "proportional";
inline constexpr const char* monospace_family = "monospace";
// The toolkit's own built-in face.
inline constexpr const char* builtin_font = "builtin";

struct FontData {
    // The font file's bytes; null for the toolkit's built-in face.
    std::shared_ptr<const std::vector<unsigned char>> bytes;
    // Placement adjustments: size factor and a vertical shift as a fraction of the size.
    float scale = 1.0f;
    float y_offset = 0.0f;
    // The characters to bake, ascending; empty bakes the toolkit's own text
    // ranges. A character the font lacks is skipped.
    std::vector<char32_t> glyphs{};
};

struct FontDefinitions {
    std::map<std::string, FontData> font_data;
    // Family name -> font names, the first is the main face, the rest fill in
    // missing characters. Besides the two standard families any name may be
    // used (a text overlay's typeface, for example).
    std::map<std::string, std::vector<std::string>> families;
    float size_px = 16.0f;

    // The built-in face in both standard families.
    static FontDefinitions defaults() {
        FontDefinitions d;
        d.font_data[builtin_font] = FontData{};
        d.families[proportional_family] = {builtin_font};
        d.families[monospace_family] = {builtin_font};
        return d;
    }
};

}  // namespace ports
