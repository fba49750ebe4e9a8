// The text styles baked into a headless atlas from the interface fonts:
// sizes, faces, and every icon the interface uses, astral ones included.
#include "toolkit/font_atlas.hpp"

#include <cfloat>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/fonts/fonts.hpp"
#include "headless.hpp"
#include "stb/stb_truetype.h"

namespace {

using toolkit::TextStyle;

TEST(IconFont, TheEmbeddedSubsetHoldsEveryIconAndLittleElse) {
    auto file = toolkit::icon_font();
    ASSERT_GT(file.size, 0u);
    EXPECT_LT(file.size, 64u * 1024) << "the whole of Symbola was embedded";
    stbtt_fontinfo info;
    ASSERT_TRUE(stbtt_InitFont(&info, file.data, stbtt_GetFontOffsetForIndex(file.data, 0)));
    for (char32_t c : toolkit::icon_code_points)
        EXPECT_NE(stbtt_FindGlyphIndex(&info, int(c)), 0) << "U+" << std::hex << std::uint32_t(c);
    EXPECT_EQ(stbtt_FindGlyphIndex(&info, 'A'), 0);
}

TEST(TextStyles, EveryStyleHasItsSizeItsFaceAndTheIcons) {
    headless::Gui gui;
    toolkit::FontAtlas atlas;
    atlas.build(fonts::ui_definitions());
    for (TextStyle style : toolkit::all_text_styles) {
        ImFont* font = atlas.style(style);
        ASSERT_NE(font, nullptr) << int(style);
        EXPECT_FLOAT_EQ(font->FontSize, toolkit::text_style_size(style)) << int(style);
        const std::string face = style == TextStyle::Monospace ? fonts::mono_font_name : fonts::ui_font_name;
        EXPECT_EQ(std::string(font->GetDebugName()), face) << int(style);
        for (char32_t c : toolkit::icon_code_points)
            EXPECT_NE(font->FindGlyphNoFallback(ImWchar(c)), nullptr)
                << "style " << int(style) << " lacks U+" << std::hex << std::uint32_t(c);
        // Text of the interface's languages, from the face itself.
        for (char32_t c : {U'é', U'Ω', U'Ж', U'€'})
            EXPECT_NE(font->FindGlyphNoFallback(ImWchar(c)), nullptr)
                << "style " << int(style) << " lacks U+" << std::hex << std::uint32_t(c);
    }
    EXPECT_EQ(ImGui::GetIO().FontDefault, atlas.style(TextStyle::Body));
    // Strong is drawn heavier than the body text.
    const ImFontGlyph* body = atlas.style(TextStyle::Body)->FindGlyphNoFallback('m');
    const ImFontGlyph* strong = atlas.style(TextStyle::Strong)->FindGlyphNoFallback('m');
    ASSERT_TRUE(body && strong);
    EXPECT_GT(strong->AdvanceX, body->AdvanceX);
    // Styles are fonts of their own, never a scaled one.
    EXPECT_NE(atlas.style(TextStyle::Small), atlas.style(TextStyle::Body));
    EXPECT_NE(atlas.style(TextStyle::Heading), atlas.style(TextStyle::Body));
}

TEST(TextStyles, FamiliesKeepTheirOwnSizeAndGetNoIcons) {
    headless::Gui gui;
    toolkit::FontAtlas atlas;
    auto definitions = fonts::ui_definitions();
    definitions.size_px = 40;
    definitions.families["overlay"] = {fonts::mono_font_name};
    atlas.build(definitions);
    ImFont* overlay = atlas.family("overlay");
    ASSERT_NE(overlay, nullptr);
    EXPECT_FLOAT_EQ(overlay->FontSize, 40.0f);
    // The export draws with the font file alone; the preview must not show
    // icons it lacks.
    EXPECT_EQ(overlay->FindGlyphNoFallback(ImWchar(U'\U0001F5D1')), nullptr);
    EXPECT_EQ(atlas.family("no such family"), atlas.style(TextStyle::Body));
}

TEST(TextStyles, AFamilyWithAGlyphListBakesThoseCharactersOnly) {
    headless::Gui gui;
    toolkit::FontAtlas atlas;
    auto face = fonts::load("/usr/share/fonts/truetype/droid/DroidSansFallbackFull.ttf");  // CJK, no Latin
    ASSERT_TRUE(face) << face.error();
    auto definitions = fonts::ui_definitions();
    std::shared_ptr<const std::vector<unsigned char>> bytes(std::shared_ptr<void>(), &face.value()->data);
    definitions.font_data["cjk"] = ports::FontData{bytes};
    definitions.font_data["cjk"].glyphs = {U' ', U'日', U'本', U'\U0001F5D1'};
    definitions.families["cjk"] = {"cjk"};
    definitions.font_data["listed"] = ports::FontData{definitions.font_data.at(fonts::mono_font_name).bytes};
    definitions.font_data["listed"].glyphs = {U'a', U'b', U'c', U'Ж'};
    definitions.families["listed"] = {"listed"};
    atlas.build(definitions);
    ImFont* cjk = atlas.family("cjk");
    ASSERT_NE(cjk, atlas.style(TextStyle::Body));
    EXPECT_NE(cjk->FindGlyphNoFallback(ImWchar(U'日')), nullptr);
    EXPECT_NE(cjk->FindGlyphNoFallback(ImWchar(U'本')), nullptr);
    EXPECT_EQ(cjk->FindGlyphNoFallback(ImWchar(U'語')), nullptr) << "a character not listed";
    EXPECT_EQ(cjk->FindGlyphNoFallback(ImWchar(U'\U0001F5D1')), nullptr) << "a character the face lacks";
    ImFont* listed = atlas.family("listed");
    for (char32_t c : {U'a', U'c', U'Ж'}) EXPECT_NE(listed->FindGlyphNoFallback(ImWchar(c)), nullptr);
    EXPECT_EQ(listed->FindGlyphNoFallback('d'), nullptr) << "the fixed ranges were baked as well";
    // The interface styles keep their own ranges.
    EXPECT_NE(atlas.style(TextStyle::Body)->FindGlyphNoFallback('d'), nullptr);
}

TEST(TextStyles, WithoutInterfaceFontsTheStylesUseTheBuiltInFace) {
    headless::Gui gui;
    toolkit::FontAtlas atlas;
    atlas.build(ports::FontDefinitions{});  // no families at all
    for (TextStyle style : toolkit::all_text_styles) {
        ImFont* font = atlas.style(style);
        ASSERT_NE(font, nullptr);
        EXPECT_NE(font->FindGlyphNoFallback('a'), nullptr);
        EXPECT_NE(font->FindGlyphNoFallback(ImWchar(U'\u23F5')), nullptr);
    }
}

}  // namespace

namespace {

// At 1.5 and 2 pixels per point the glyphs are rasterised at that many times
// their size but measured in points: text takes about the room it takes at
// 1 (hinting rounds small advances up), not scale times as much, and a
// glyph's box in points holds its texels over the scale.
TEST(TextStyles, AtAnyScaleTextIsMeasuredInPointsFromLargerGlyphs) {
    const std::string text = "Output folder: 00:01:02.500 \u23F5 Run all";
    const auto width_at = [&](float scale) {
        headless::Gui gui;
        toolkit::FontAtlas atlas;
        atlas.build(fonts::ui_definitions(), scale);
        EXPECT_FLOAT_EQ(atlas.scale(), scale);
        ImFont* body = atlas.style(TextStyle::Body);
        EXPECT_FLOAT_EQ(body->FontSize, toolkit::text_style_size(TextStyle::Body)) << scale;
        EXPECT_FLOAT_EQ(body->ConfigData->SizePixels, toolkit::text_style_size(TextStyle::Body) * scale) << scale;
        const ImFontGlyph* m = body->FindGlyphNoFallback('m');
        EXPECT_TRUE(m);
        if (m) {
            const float texels = (m->U1 - m->U0) * float(ImGui::GetIO().Fonts->TexWidth);
            EXPECT_NEAR(m->X1 - m->X0, texels / scale, 0.01f) << scale;
        }
        return body->CalcTextSizeA(body->FontSize, FLT_MAX, 0, text.c_str()).x;
    };
    const float width1 = width_at(1.0f);
    for (float scale : {1.5f, 2.0f}) EXPECT_NEAR(width_at(scale), width1, width1 * 0.1f) << scale;
}

}  // namespace
