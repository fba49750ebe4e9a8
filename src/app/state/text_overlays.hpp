// Text boxes on the picture and the fonts registered to draw them.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "engine/overlay/overlay.hpp"

namespace app {

struct TextDrag {
    TextBox start;  // the box when the drag began
    std::size_t index = 0;
    std::array<float, 2> press{0, 0};  // screen points
    Grip grip;
    bool bottom = false;
};

// A typeface registered with the interface fonts, and the characters baked
// for it (ascending; they only grow).
struct OverlayFont {
    const Typeface* face = nullptr;
    std::vector<char32_t> glyphs;
};

// Where the preview's right-click menu was opened.
struct MenuTarget {
    std::array<float, 2> at{0, 0};  // fractions of the picture
    std::optional<std::size_t> text;
};

struct TextOverlays {
    std::vector<TextBox> texts;  // drawn in list order
    std::optional<std::size_t> selected_text;
    std::optional<TextDrag> text_drag;
    std::optional<MenuTarget> menu_target;
    bool centre_snap = false;
    bool focus_text = false;
    std::vector<OverlayFont> ui_fonts;  // only grows
    std::string font_search;
    std::optional<std::string> font_error;
    // The box the Text window's field edited in its last frame: another box
    // selected since then must not receive the old box's typing.
    std::optional<std::size_t> field_box;
};

}  // namespace app
