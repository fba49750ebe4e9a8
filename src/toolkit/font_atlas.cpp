/*
 * Loads each font family as a chain in an ImGui atlas: the first usable source makes the font,
 * later ones merge into it to fill its gaps. The results are kept in two tables, by family name
 * and by text style, which the lookups read. `build` fills the current context's atlas directly,
 * while `bake` followed by `install` fills another one first and then swaps it in. In both paths
 * the default font is set last, from the freshly filled style table.
 */
#include "toolkit/font_atlas.hpp"

#include <cmath>
#include <list>
#include <type_traits>
#include <vector>

#include <fmt/format.h>

#include "imgui.h"
#include "imgui_freetype.h"
#include "stb/stb_truetype.h"

namespace toolkit::embedded {
extern const unsigned char symbola_icons[];
extern const std::size_t symbola_icons_size;
}  // namespace toolkit::embedded

namespace toolkit {

using ports::FontDefinitions;

// `glyph_ranges_` is declared with `unsigned int` and passed on as vectors of `ImWchar`, so the
// two must be one type. With 16 bits, code points above U+FFFF would also be cut short.
static_assert(std::is_same_v<ImWchar, unsigned int>, "characters are built 32 bits wide");

EmbeddedFile icon_font() { return {embedded::symbola_icons, embedded::symbola_icons_size}; }

float text_style_size(TextStyle style) {
    switch (style) {
        case TextStyle::Small: return 11.0f;
        case TextStyle::Heading: return 15.0f;
        case TextStyle::Drop: return 24.0f;
        case TextStyle::Body:
        case TextStyle::Monospace:
        case TextStyle::Strong: break;
    }
    // Body, Monospace and Strong share this size; Strong differs by the bold flag that `bake`
    // sets.
    return 13.0f;
}

namespace {

// Whether the rasteriser can open the data (a TrueType/OpenType font or
// collection, not WOFF or garbage).
bool atlas_reads(const std::vector<unsigned char>& bytes) {
    // stb is told no length, so the size is tested first. It answers -1 when the leading bytes
    // name no font format it knows. A font that passes can still be refused later by `Build`.
    return bytes.size() >= 12 && stbtt_GetFontOffsetForIndex(bytes.data(), 0) >= 0;
}

// The characters baked from the interface fonts. The atlas keeps the
// pointer, so the ranges live as long as the program.
const ImWchar* text_ranges() {
    static ImVector<ImWchar> ranges = [] {
        ImFontGlyphRangesBuilder builder;
        static const ImWchar fixed[] = {
            0x0020, 0x00FF,  // Basic Latin and Latin-1
            0x0100, 0x024F,  // Latin Extended-A and -B
            0x0370, 0x03FF,  // Greek
            0x0400, 0x052F,  // Cyrillic and its supplement
            0x2000, 0x206F,  // general punctuation
            0x20A0, 0x20CF,  // currency
            0x2190, 0x21FF,  // arrows
            0x2200, 0x22FF,  // mathematical operators
            0x2300, 0x23FF,  // technical symbols
            0x25A0, 0x25FF,  // geometric shapes
            0x2600, 0x27BF,  // symbols and dingbats
            0x27F0, 0x27FF,  // supplemental arrows A (⟲ ⟳)
            0x2B00, 0x2BFF,  // miscellaneous symbols and arrows (⬆ ⬇)
            0xFFFD, 0xFFFD,  // replacement character
            0,
        };
        builder.AddRanges(fixed);
        // The text fonts are asked for the icon characters too. In a merged font the first source
        // that has a character supplies it, so the icon font fills in only what is left.
        for (char32_t c : icon_code_points) builder.AddChar(ImWchar(c));
        ImVector<ImWchar> built;
        builder.BuildRanges(&built);
        return built;
    }();
    return ranges.Data;
}

// Ranges of a glyph list (ascending), ended by 0; runs become one range.
std::vector<ImWchar> ranges_of(const std::vector<char32_t>& glyphs) {
    std::vector<ImWchar> ranges;
    for (char32_t c : glyphs) {
        // A 0 inside the list would end the ranges early.
        if (c == 0) continue;
        // The last element is the end of the open range. Glyphs 5, 6, 6, 7, 10 give 5-7 and 10-10:
        // 6 and 7 extend the range, the second 6 matches neither branch and is dropped, and 10
        // opens a new pair.
        if (!ranges.empty() && ranges.back() + 1 == ImWchar(c)) {
            ranges.back() = ImWchar(c);
        } else if (ranges.empty() || ranges.back() < ImWchar(c)) {
            ranges.push_back(ImWchar(c));
            ranges.push_back(ImWchar(c));
        }
    }
    ranges.push_back(0);
    return ranges;
}

const ImWchar* icon_ranges() {
    static ImVector<ImWchar> ranges = [] {
        ImFontGlyphRangesBuilder builder;
        for (char32_t c : icon_code_points) builder.AddChar(ImWchar(c));
        ImVector<ImWchar> built;
        builder.BuildRanges(&built);
        return built;
    }();
    return ranges.Data;
}

// Adds the family's fonts in fallback order at `size`; the first one added.
ImFont* add_family(ImFontAtlas& atlas, const FontDefinitions& definitions, const std::vector<std::string>& names,
                   float size, unsigned builder_flags, std::list<std::vector<ImWchar>>& kept_ranges) {
    ImFont* font = nullptr;
    for (const auto& name : names) {
        auto data = definitions.font_data.find(name);
        if (data == definitions.font_data.end()) continue;
        ImFontConfig config;
        // ImGui merges into the font added last, so the sources of one family have to be added
        // back to back. While none has loaded, `font` stays null and the next name starts the font
        // instead.
        config.MergeMode = font != nullptr;
        // The bytes belong to the definitions; an atlas that owned them would free them as well.
        config.FontDataOwnedByAtlas = false;
        // At size 16 a scale of 1.5 gives 24 pixels, and an offset of 0.1 moves the glyphs by 1.6:
        // the offset is a fraction of the common size, not of the scaled one.
        config.SizePixels = size * data->second.scale;
        config.GlyphOffset.y = size * data->second.y_offset;
        config.FontBuilderFlags = builder_flags;
        // `format_to_n` writes no terminator. The last byte is left out and stays zero from the
        // config's constructor.
        fmt::format_to_n(config.Name, sizeof config.Name - 1, "{}", name);
        ImFont* added = nullptr;
        if (!data->second.bytes) {
            added = atlas.AddFontDefault(&config);
        } else if (atlas_reads(*data->second.bytes)) {
            auto& bytes = *data->second.bytes;
            const ImWchar* ranges = text_ranges();
            // The atlas reads the ranges only when it builds, so they go into the caller's list to
            // outlive this call.
            if (!data->second.glyphs.empty()) ranges = kept_ranges.emplace_back(ranges_of(data->second.glyphs)).data();
            added = atlas.AddFontFromMemoryTTF(const_cast<unsigned char*>(bytes.data()), int(bytes.size()),
                                               config.SizePixels, &config, ranges);
        }
        if (!font) font = added;
    }
    return font;
}

// Has to follow directly on the style's own fonts, because the merge goes into the font added
// last.
void merge_icons(ImFontAtlas& atlas, float size) {
    ImFontConfig config;
    config.MergeMode = true;
    config.FontDataOwnedByAtlas = false;
    config.PixelSnapH = true;
    fmt::format_to_n(config.Name, sizeof config.Name - 1, "icons");
    auto file = icon_font();
    atlas.AddFontFromMemoryTTF(const_cast<unsigned char*>(file.data), int(file.size), size, &config, icon_ranges());
}

// A font baked at `scale` times its size, measured in points again: the
// application works in points, and each texel lands on one pixel.
void measure_in_points(ImFont* font, float scale) {
    // At scale 1.5 a 13 point style is baked at 19.5 pixels, and k = 2/3 brings its size back to
    // 13.
    const float k = 1.0f / scale;
    font->FontSize *= k;
    font->Ascent *= k;
    font->Descent *= k;
    for (ImFontGlyph& glyph : font->Glyphs) {
        glyph.X0 *= k;
        glyph.Y0 *= k;
        glyph.X1 *= k;
        glyph.Y1 *= k;
        glyph.AdvanceX *= k;
    }
    // The lookup table holds its own copies of the advances, which would otherwise stay in pixels.
    font->BuildLookupTable();
}

}  // namespace

void FontAtlas::rescale(float scale) { build(definitions_, scale); }

void FontAtlas::build(FontDefinitions definitions, float scale) {
    ImGuiIO& io = ImGui::GetIO();
    bake(std::move(definitions), *io.Fonts, scale);
    io.FontDefault = styles_.at(TextStyle::Body);
}

void FontAtlas::bake(FontDefinitions definitions, ImFontAtlas& atlas, float scale) {
    // The atlas lets go of its fonts before the ranges they point to are freed. The tables are
    // emptied too, since `emplace` would keep an old pointer under an existing key.
    atlas.Clear();
    glyph_ranges_.clear();
    families_.clear();
    styles_.clear();
    // The negated comparison catches NaN as well as zero and negative scales.
    if (!(scale > 0) || !std::isfinite(scale)) scale = 1.0f;
    const float size = (definitions.size_px > 0 ? definitions.size_px : 16.0f) * scale;
    // A family none of whose fonts loads gets no entry, so looking it up gives the body style.
    for (const auto& [family, names] : definitions.families)
        if (ImFont* font = add_family(atlas, definitions, names, size, 0, glyph_ranges_)) families_.emplace(family, font);

    static const std::vector<std::string> builtin{ports::builtin_font};
    for (TextStyle style : all_text_styles) {
        const char* family = style == TextStyle::Monospace ? ports::monospace_family : ports::proportional_family;
        auto names = definitions.families.find(family);
        const float style_size = text_style_size(style) * scale;
        // FreeType thickens the outlines itself, so Strong needs no bold font file.
        const unsigned flags = style == TextStyle::Strong ? ImGuiFreeTypeBuilderFlags_Bold : 0;
        ImFont* font = add_family(atlas, definitions, names != definitions.families.end() ? names->second : builtin,
                                  style_size, flags, glyph_ranges_);
        // Without a font here the icons would merge into the previous style's font.
        if (!font) {
            ImFontConfig config;
            config.SizePixels = style_size;
            font = atlas.AddFontDefault(&config);
        }
        merge_icons(atlas, style_size);
        styles_.emplace(style, font);
    }

    if (!atlas.Build()) {
        // A font the rasteriser refused: the built-in face throughout.
        atlas.Clear();
        // These pointers died with the cleared atlas. Now every style shares one face at one size,
        // without icons.
        families_.clear();
        styles_.clear();
        ImFontConfig config;
        config.SizePixels = 13.0f * scale;
        ImFont* builtin_face = atlas.AddFontDefault(&config);
        for (TextStyle style : all_text_styles) styles_.emplace(style, builtin_face);
        atlas.Build();
    }
    // Glyph metrics exist only after the build. The loop goes over the atlas's fonts, not the
    // styles, so a face shared by several styles is scaled once.
    if (scale != 1.0f)
        for (ImFont* font : atlas.Fonts) measure_in_points(font, scale);
    // Stored last, as the names and glyph lists are read from it until here; `scale_` gets the
    // corrected scale.
    definitions_ = std::move(definitions);
    scale_ = scale;
}

void FontAtlas::install(ImFontAtlas* baked) {
    ImGuiIO& io = ImGui::GetIO();
    // Installing the atlas already in use must not delete it. Otherwise the old one is freed here,
    // and fonts taken from it are stale.
    if (io.Fonts != baked) {
        IM_DELETE(io.Fonts);
        io.Fonts = baked;
    }
    io.FontDefault = styles_.at(TextStyle::Body);
}

ImFont* FontAtlas::family(std::string_view name) const {
    auto found = families_.find(name);
    return found != families_.end() ? found->second : style(TextStyle::Body);
}

// With no such style baked, falls back to the context's default font, then the atlas's first one,
// and to null when the atlas is empty.
ImFont* FontAtlas::style(TextStyle style) const {
    auto found = styles_.find(style);
    if (found != styles_.end()) return found->second;
    ImGuiIO& io = ImGui::GetIO();
    return io.FontDefault ? io.FontDefault : (io.Fonts->Fonts.empty() ? nullptr : io.Fonts->Fonts[0]);
}

}  // namespace toolkit
