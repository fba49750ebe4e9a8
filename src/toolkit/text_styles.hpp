// The interface's text styles, each a font of its own in the atlas (scaled
// text blurs), every one with the icon glyphs merged in.
#pragma once

#include <array>
#include <cstdint>

namespace toolkit {

enum class TextStyle : std::uint8_t {
    Body,       // proportional, 13 pt
    Small,      // proportional, 11 pt
    Monospace,  // commands, paths, versions, 13 pt
    Strong,     // proportional emboldened, 13 pt
    Heading,    // proportional, 15 pt
    Drop,       // the drop overlay's text, 24 pt
};

inline constexpr std::array all_text_styles = {TextStyle::Body,    TextStyle::Small,   TextStyle::Monospace,
                                               TextStyle::Strong,  TextStyle::Heading, TextStyle::Drop};

// Size in points.
float text_style_size(TextStyle style);

// The code points the interface draws from the icon font, every one of
// them in the embedded subset.
inline constexpr char32_t icon_code_points[] = {
    U'\u2795',      // ➕ add
    U'\U0001F5D1',  // 🗑 remove
    U'\U0001F5D0',  // 🗐 copy
    U'\U0001F5C1',  // 🗁 open folder
    U'\U0001F5DB',  // 🗛 font
    U'\u23F5',      // ⏵ play
    U'\u23F8',      // ⏸ pause
    U'\u23F9',      // ⏹ stop
    U'\u27F2',      // ⟲
    U'\u27F3',      // ⟳
    U'\u26A0',      // ⚠
    U'\u25A0',      // ■
    U'\u2714',      // ✔
    U'\u2716',      // ✖
    U'\u2B06',      // ⬆
    U'\u2B07',      // ⬇
    U'\u270F',      // ✏
    U'\u25CB',      // ○
    U'\u25B6',      // ▶
    U'\u2192',      // →
    U'\u2014',      // —
    U'\u2212',      // −
};

}  // namespace toolkit
