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
struct ImFontAtlas;

namespace toolkit {

class FontAtlas {
public:
    // Clears the atlas and bakes every family at the definitions' size and
    // every text style from the proportional and monospace families, with
    // the icons merged into the styles. The atlas reads the bytes in place:
    // the definitions are kept here until the next build. A font the atlas
    // cannot read is left out; when nothing builds, the built-in face is
    // used throughout. The glyphs are rasterised at `scale` times their size
    // in points (the window's pixels per point) and measured in points.
    void build(ports::FontDefinitions definitions, float scale = 1.0f);
    // Builds the current definitions again at another scale.
    void rescale(float scale);
    float scale() const { return scale_; }
    // The same into `target`, an atlas no context uses yet: it may run on
    // another thread while the window opens. `install` then hands it to the
    // current context, which owns it from then on.
    void bake(ports::FontDefinitions definitions, ImFontAtlas& target, float scale = 1.0f);
    void install(ImFontAtlas* baked);

    // The family's font; the body style when the family is unknown.
    ImFont* family(std::string_view name) const;
    ImFont* style(TextStyle style) const;

private:
    ports::FontDefinitions definitions_;
    float scale_ = 1.0f;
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
