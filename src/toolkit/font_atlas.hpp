// Builds font definitions and the text styles into the current ImGui
// context's atlas. Every ImFont* goes stale on the next build: ask for it
// each frame.
#pragma once

#include <list>
#include <map>
#include <string>
#include <string_view>

#include "engine/ports/font_definitions.hpp"
#include "toolkit/text_styles.hpp"

struct ImFont;

namespace toolkit {

class FontAtlas {
public:
    // Clears the atlas and bakes every family at the definitions' size and
    // every text style from the proportional and monospace families, with
    // the icons merged into the styles. The atlas reads the bytes in place:
    // the definitions are kept here until the next build. A font the atlas
    // cannot read is left out; when nothing builds, the built-in face is
    // used throughout.
    void build(ports::FontDefinitions definitions);

    // The family's font; the body style when the family is unknown.
    ImFont* family(std::string_view name) const;
    ImFont* style(TextStyle style) const;

private:
    ports::FontDefinitions definitions_;
    // Ranges made from the definitions' glyph lists; the atlas keeps pointers.
    std::list<std::vector<unsigned int>> glyph_ranges_;
    std::map<std::string, ImFont*, std::less<>> families_;
    std::map<TextStyle, ImFont*> styles_;
};

// The embedded icon font (a subset of Symbola holding `icon_code_points`).
struct EmbeddedFile {
    const unsigned char* data;
    std::size_t size;
};
EmbeddedFile icon_font();

}  // namespace toolkit
