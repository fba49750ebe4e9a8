/*
 * Checks how typed text becomes lines on a picture, with expected values worked out by hand from
 * the metrics of two real fonts. Text is first typeset, then wrapped to a width in ems, and the
 * wrapped lines give a box its height, which clamping, dragging and drawing build on. Box
 * positions and widths are fractions of the picture, and font sizes are fractions of its height,
 * until draws() turns them into output pixels. Most boxes use a monospace font, so that a width
 * can be counted in characters.
 */
#include <cmath>
#include <limits>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "../fonts/font_files.hpp"
#include "engine/framing/framing.hpp"
#include "engine/overlay/overlay.hpp"

namespace {

using font_files::dejavu_mono;
using font_files::open_sans;
using ffmpeg::TextDraw;

// The reference is used after the local result is gone, so the typeface has to be kept alive
// elsewhere. Boxes store its address.
const Typeface& font(const std::filesystem::path& path) {
    auto t = fonts::load(path);
    // Throws because the ASSERT macros need a function returning void, and because the Clamp rows
    // call this while the tests are being registered, before a test body runs.
    if (!t) throw std::runtime_error(t.error());
    return *t.value();
}

// DejaVu Sans Mono: every character is 1233/2048 em wide and nothing kerns,
// so a width of exactly n characters is n * 1233 / 2048 em.
float chars(int n) { return static_cast<float>(n * 1233) / 2048.0f; }

struct TypesetCase {
    std::string typed;
    std::string drawn;
};

class Typeset : public testing::TestWithParam<TypesetCase> {};

TEST_P(Typeset, NormalisesTheTypedText) { EXPECT_EQ(overlay::typeset(GetParam().typed), GetParam().drawn); }

// A straight quote opens at the start of the text and after white space or an opening bracket, and
// closes anywhere else: in ("a") the first follows the bracket and the second the letter. A
// no-break space and a line feed count as white space here. A tab becomes a space, while carriage
// returns and other control characters are dropped.
INSTANTIATE_TEST_SUITE_P(
    Cases, Typeset,
    testing::Values(TypesetCase{"say \"hi\" now", "say \u201Chi\u201D now"}, TypesetCase{"\"a", "\u201Ca"},
                    TypesetCase{"(\"a\")", "(\u201Ca\u201D)"}, TypesetCase{"[\"x", "[\u201Cx"},
                    TypesetCase{"{\"x", "{\u201Cx"}, TypesetCase{"5\"", "5\u201D"},
                    TypesetCase{"a\u00A0\"b", "a\u00A0\u201Cb"}, TypesetCase{"a\tb", "a b"},
                    TypesetCase{"a\r\nb", "a\nb"}, TypesetCase{"a\x01\x7F\u0085z", "az"},
                    // A dropped character leaves the previous one in place.
                    TypesetCase{" \r\"q", " \u201Cq"}, TypesetCase{"x\r\"", "x\u201D"},
                    TypesetCase{"\n\"q", "\n\u201Cq"}, TypesetCase{"", ""}));

struct WrapCase {
    const char* what;
    std::string text;
    float width_em;
    std::vector<std::string> lines;
};

class WrapMono : public testing::TestWithParam<WrapCase> {};

// Greedy means that a line takes words as long as they fit and is not reopened later to even out
// the lengths.
TEST_P(WrapMono, BreaksGreedily) {
    const auto& c = GetParam();
    EXPECT_EQ(overlay::wrap(font(dejavu_mono), c.text, c.width_em), c.lines) << c.what;
}

// A width of n characters is exact in a float, as the division is by a power of two, so "exact
// fit" tests equality. A word too long for a line starts on a fresh one: "ab cdefgh" gives "ab"
// first, although "ab c" would fit in four. What remains after the cuts is an open line, so "ef"
// still takes "g". A zero, tiny or NaN width yields one character per line, which keeps the
// wrapping from standing still.
INSTANTIATE_TEST_SUITE_P(
    Cases, WrapMono,
    testing::Values(
        WrapCase{"empty text", "", chars(5), {""}}, WrapCase{"final line feed", "abc\n", chars(5), {"abc", ""}},
        WrapCase{"empty paragraph", "a\n\nb", chars(5), {"a", "", "b"}},
        WrapCase{"exact fit", "aa bb", chars(5), {"aa bb"}},
        WrapCase{"one short", "aa bb", chars(4), {"aa", "bb"}},
        WrapCase{"runs of spaces are one", "aa   bb  ", chars(5), {"aa bb"}},
        WrapCase{"leading spaces vanish", "   aa", chars(5), {"aa"}},
        WrapCase{"spaces only", "   ", chars(5), {""}},
        WrapCase{"long word cut", "abcdefghij", chars(4), {"abcd", "efgh", "ij"}},
        WrapCase{"last piece takes the next word", "abcdef g", chars(4), {"abcd", "ef g"}},
        WrapCase{"line finished before a long word", "ab cdefgh", chars(4), {"ab", "cdef", "gh"}},
        WrapCase{"narrower than any character", "ab c", chars(1) / 2, {"a", "b", "c"}},
        WrapCase{"no width", "ab", 0.0f, {"a", "b"}},
        WrapCase{"not a number", "ab c", std::nanf(""), {"a", "b", "c"}},
        WrapCase{"other white space belongs to words", "a\u00A0b c", chars(3), {"a\u00A0b", "c"}},
        WrapCase{"characters, not bytes", "\u00E9\u00E9\u00E9", chars(2), {"\u00E9\u00E9", "\u00E9"}}));

TEST(Wrap, KerningDecidesTheFit) {
    // Open Sans: A 1296 + V 1219 - 82 kerning = 2433 units.
    const auto& open = font(open_sans);
    // The limit is inclusive. Without kerning the pair would need 2515 units and break here.
    EXPECT_THAT(overlay::wrap(open, "AV", 2433.0f / 2048.0f), testing::ElementsAre("AV"));
    // One unit less than the kerned width is already too narrow.
    EXPECT_THAT(overlay::wrap(open, "AV", 2432.0f / 2048.0f), testing::ElementsAre("A", "V"));
    // The cut of a long word measures its prefixes with kerning too.
    EXPECT_THAT(overlay::wrap(open, "AVA", 2433.0f / 2048.0f), testing::ElementsAre("AV", "A"));
}

// --- Text boxes ---

const float wide = 16.0f / 9.0f;
// Aspect is width over height, so the same font size takes a larger share of the width in this
// portrait picture than in the wide one.
const float tall = 9.0f / 16.0f;

// Here x and w are fractions of the picture's width, y and size of its height. Outline, background
// and alignment keep the defaults of TextBox, so tests that depend on them set them.
TextBox box(std::string text = "", float x = 0.2f, float y = 0.2f, float w = 0.5f, float size = 0.06f) {
    TextBox b;
    b.typeface = &font(dejavu_mono);
    b.text = std::move(text);
    b.x = x;
    b.y = y;
    b.w = w;
    b.size = size;
    return b;
}

float line_em() { return font(dejavu_mono).line_em(); }

// The four floats at the end are the values expected after clamping.
struct ClampCase {
    const char* what;
    TextBox before;
    float aspect;
    float x, y, w, size;
};

class Clamp : public testing::TestWithParam<ClampCase> {};

// The parameter is const, so a copy is clamped. The size is compared first because the smallest
// width depends on it, and the height, which limits y, on both size and width.
TEST_P(Clamp, KeepsTheBoxInsideThePicture) {
    const auto& c = GetParam();
    TextBox b = c.before;
    b.clamp(c.aspect);
    EXPECT_FLOAT_EQ(b.size, c.size) << c.what;
    EXPECT_FLOAT_EQ(b.w, c.w) << c.what;
    EXPECT_FLOAT_EQ(b.x, c.x) << c.what;
    EXPECT_FLOAT_EQ(b.y, c.y) << c.what;
}

// The size is held between 0.015 and 0.4, and NaN becomes the minimum. The width is at least one
// em, size / aspect, and not below 0.02: 0.06 / (16/9) is 0.03375, but 0.015 / (16/9) is about
// 0.008 and gives 0.02. A box over an edge is moved and keeps its width, so 0.8 + 0.5 puts x at
// 0.5. One taller than the picture starts at the top and keeps its size.
INSTANTIATE_TEST_SUITE_P(
    Cases, Clamp,
    testing::Values(
        ClampCase{"size too big", box("", 0.1f, 0.1f, 0.5f, 0.5f), wide, 0.1f, 0.1f, 0.5f, 0.4f},
        ClampCase{"size too small", box("", 0.1f, 0.1f, 0.5f, 0.001f), wide, 0.1f, 0.1f, 0.5f, 0.015f},
        ClampCase{"size not a number", box("", 0.1f, 0.1f, 0.5f, std::nanf("")), wide, 0.1f, 0.1f, 0.5f, 0.015f},
        ClampCase{"minimum width one em", box("", 0.1f, 0.1f, 0.0f, 0.06f), wide, 0.1f, 0.1f, 0.03375f, 0.06f},
        ClampCase{"minimum width portrait", box("", 0.0f, 0.1f, 0.0f, 0.4f), tall, 0.0f, 0.1f, 0.4f / tall, 0.4f},
        ClampCase{"minimum width at least 0.02", box("", 0.1f, 0.1f, 0.0f, 0.015f), wide, 0.1f, 0.1f, 0.02f, 0.015f},
        ClampCase{"too wide", box("", 0.3f, 0.1f, 1.4f), wide, 0.0f, 0.1f, 1.0f, 0.06f},
        ClampCase{"past the right edge", box("", 0.8f, 0.1f, 0.5f), wide, 0.5f, 0.1f, 0.5f, 0.06f},
        ClampCase{"left of the picture", box("", -0.3f, -0.2f, 0.5f), wide, 0.0f, 0.0f, 0.5f, 0.06f},
        ClampCase{"below the bottom", box("", 0.1f, 0.99f, 0.5f), wide, 0.1f, 1.0f - line_em() * 0.06f, 0.5f, 0.06f},
        ClampCase{"taller than the picture", box("a\na\na", 0.1f, 0.5f, 0.5f, 0.4f), wide, 0.1f, 0.0f, 0.5f, 0.4f}));

// A new box is 0.5 wide with size 0.06. Centred on 0.95 it would run from 0.7 to 1.2, so it is
// moved left to 0.5.
TEST(TextBoxNew, CentredOnThePointAndPushedInside) {
    const auto& mono = font(dejavu_mono);
    TextBox edge = TextBox::new_at(0.95f, 0.5f, wide, mono);
    EXPECT_FLOAT_EQ(edge.x, 0.5f);
    EXPECT_FLOAT_EQ(edge.w, 0.5f);
    // An empty box is one line high, so its top lies half a line above the point.
    EXPECT_FLOAT_EQ(edge.y, 0.5f - line_em() * 0.06f / 2.0f);
    EXPECT_EQ(edge.typeface, &mono);
    EXPECT_TRUE(edge.outline);
    EXPECT_FALSE(edge.background);
    EXPECT_EQ(edge.align, ffmpeg::TextAlign::Centre);
    EXPECT_FLOAT_EQ(TextBox::new_at(0.5f, 0.0f, wide, mono).y, 0.0f);
}

// The two numbers are the distance dragged, as fractions of the picture, and the result is a new
// box computed from the pressed one. The body would go to x = 1.1 and stops at 1 - 0.4.
TEST(TextBoxDrag, BodyAndSides) {
    TextBox b = box("hello", 0.2f, 0.3f, 0.4f);
    TextBox moved = b.dragged(Grip::body(), 0.9f, 0.1f, wide);
    EXPECT_FLOAT_EQ(moved.x, 0.6f);  // ends at the right edge
    EXPECT_FLOAT_EQ(moved.y, 0.4f);
    EXPECT_FLOAT_EQ(b.x, 0.2f);      // the pressed box is unchanged

    // One em as a fraction of the width, 0.03375, which is above the fixed minimum of 0.02.
    float min_w = 0.06f / wide;
    TextBox narrow = b.dragged(Grip::right_side(), -1.0f, 0.0f, wide);
    EXPECT_FLOAT_EQ(narrow.x, 0.2f);
    EXPECT_FLOAT_EQ(narrow.w, min_w);
    // The left edge stays at 0.2, so the width can reach 0.8 at most, not 0.4 + 0.9.
    TextBox wider = b.dragged(Grip::right_side(), 0.9f, 0.0f, wide);
    EXPECT_FLOAT_EQ(wider.w, 0.8f);

    // The right edge, 0.2 + 0.4, is the fixed one here. The width has to stop at its minimum
    // before x moves on, or the box would be pushed along.
    TextBox left = b.dragged(Grip::left_side(), 1.0f, 0.0f, wide);
    EXPECT_FLOAT_EQ(left.x + left.w, 0.6f);
    EXPECT_FLOAT_EQ(left.w, min_w);
    TextBox far_left = b.dragged(Grip::left_side(), -0.5f, 0.0f, wide);
    EXPECT_FLOAT_EQ(far_left.x, 0.0f);
    EXPECT_FLOAT_EQ(far_left.w, 0.6f);
}

// The first flag of corner() stands for the right side and the second for the bottom. Width and
// font size change by one common factor.
TEST(TextBoxDrag, CornerScalesAboutTheOppositeCorner) {
    TextBox b = box("two words", 0.1f, 0.1f, 0.2f, 0.05f);
    // Measured before the drags, as the height follows from the wrapped lines.
    float h = b.height(wide);

    // Dragging by the box's own width and height gives a factor of 2. The width in ems, aspect * w
    // / size, is about 7.1 before and after, which is why the lines do not change.
    TextBox doubled = b.dragged(Grip::corner(true, true), b.w, h, wide);
    EXPECT_FLOAT_EQ(doubled.w, 0.4f);
    EXPECT_FLOAT_EQ(doubled.size, 0.1f);
    EXPECT_FLOAT_EQ(doubled.x, 0.1f);
    EXPECT_FLOAT_EQ(doubled.y, 0.1f);
    EXPECT_EQ(doubled.lines(wide), b.lines(wide));  // same wrapping

    // The corner is dragged back onto the opposite one, and the size stops at its minimum instead
    // of reaching zero.
    TextBox smallest = b.dragged(Grip::corner(true, true), -b.w, -h, wide);
    EXPECT_FLOAT_EQ(smallest.size, 0.015f);

    // From the top left corner, negative distances enlarge the box, and its right and bottom edges
    // have to stay in place.
    TextBox top_left = b.dragged(Grip::corner(false, false), -0.05f, -0.02f, wide);
    EXPECT_GT(top_left.size, b.size);
    EXPECT_FLOAT_EQ(top_left.x + top_left.w, b.x + b.w);
    EXPECT_FLOAT_EQ(top_left.y + top_left.height(wide), b.y + h);

    // Growth stops at the picture's edge: here the right edge, 0.3 away.
    TextBox limited = box("x", 0.7f, 0.1f, 0.2f, 0.05f).dragged(Grip::corner(true, true), 1.0f, 1.0f, wide);
    EXPECT_FLOAT_EQ(limited.x + limited.w, 1.0f);
    // The width grows from 0.2 to 0.3, a factor of 1.5, and the font size follows it.
    EXPECT_FLOAT_EQ(limited.size, 0.05f * 1.5f);

    // and at the largest font size.
    TextBox capped = box("x", 0.0f, 0.0f, 0.2f, 0.3f).dragged(Grip::corner(true, true), 0.1f, 0.1f, wide);
    EXPECT_FLOAT_EQ(capped.size, 0.4f);
}

TEST(TextBox, Blank) {
    EXPECT_TRUE(box("").is_blank());
    // U+3000, the ideographic space, counts as white space too.
    EXPECT_TRUE(box("  \n \u3000").is_blank());
    EXPECT_FALSE(box(" .").is_blank());
}

// The height is lines * line_em * size. Empty text and spaces alone still count as one line.
TEST(TextBox, HeightCountsWrappedLines) {
    EXPECT_FLOAT_EQ(box("").height(wide), line_em() * 0.06f);
    EXPECT_FLOAT_EQ(box("   ").height(wide), line_em() * 0.06f);
    EXPECT_FLOAT_EQ(box("a\nb\nc").height(wide), 3 * line_em() * 0.06f);
}

// The same box is changed one step at a time, so lines kept from an earlier call would show up as
// a wrong result.
TEST(TextBox, LinesCacheFollowsTextWidthAndTypeface) {
    // Width in ems: aspect * w / size. 16:9, w 0.3375, size 0.06 gives 10 ems,
    // which holds 16 monospace characters.
    TextBox b = box("aaaa bbbb cccc dddd", 0.0f, 0.0f, 0.3375f, 0.06f);
    // The first three words take 14 characters, and the fourth would make 19.
    EXPECT_THAT(b.lines(wide), testing::ElementsAre("aaaa bbbb cccc", "dddd"));
    ASSERT_TRUE(b.wrap.wrapped);
    EXPECT_FLOAT_EQ(b.wrap.wrapped->width_em, 10.0f);

    b.text = "aaaa";
    EXPECT_THAT(b.lines(wide), testing::ElementsAre("aaaa"));
    b.text = "aaaa bbbb cccc dddd";
    b.w = 0.16875f;  // 5 ems, 8 characters
    // Two words need 9 characters, one more than fit, so each stands alone.
    EXPECT_THAT(b.lines(wide), testing::ElementsAre("aaaa", "bbbb", "cccc", "dddd"));
    b.typeface = &font(open_sans);  // narrower letters
    EXPECT_THAT(b.lines(wide), testing::ElementsAre("aaaa bbbb", "cccc dddd"));

    // The typed text is typeset before wrapping; the cache keys on the raw text.
    b.text = "\"aaaa\"";
    EXPECT_THAT(b.lines(wide), testing::ElementsAre("\u201Caaaa\u201D"));
}

// NaN is unequal to itself, so a stored width could not match at the next call. The text still
// breaks as it does with no width.
TEST(TextBox, WidthNotANumberIsNeverCached) {
    TextBox b = box("ab");
    b.w = std::nanf("");
    EXPECT_THAT(b.lines(wide), testing::ElementsAre("a", "b"));
    EXPECT_FALSE(b.wrap.wrapped);
}

// --- Drawing items ---

framing::OutputFrame whole(std::uint32_t w, std::uint32_t h) { return {w, h, 0, 0, w, h}; }

TEST(Draws, BackgroundBoxAndLinesInOutputPixels) {
    TextBox b = box("top\n\nbottom", 0.25f, 0.5f, 0.5f, 0.1f);
    b.background = true;
    b.rgb = {255, 8, 0};
    b.align = ffmpeg::TextAlign::Left;
    // Source 1000x800; the export crops 500x400 at (100, 200) and scales to 1000x800.
    framing::OutputFrame frame{500, 400, 100, 200, 1000, 800};
    auto items = b.draws(1000, 800, frame);
    // One background and two texts: the empty middle line gives no item.
    ASSERT_EQ(items.size(), 3u);

    // Positions are taken relative to the crop and multiplied by 1000 / 500 = 2, which gives X =
    // 300, Y = 400, W = 1000 and a font size F of 160 pixels.
    const float X = (0.25f * 1000 - 100) * 2, Y = (0.5f * 800 - 200) * 2, W = 0.5f * 1000 * 2, F = 0.1f * 800 * 2;
    const float L = line_em(), A = font(dejavu_mono).ascent_em();
    const float P = 0.25f * F;
    // The background reaches P = 40 pixels beyond the text area on each side, so it starts at
    // (260, 360) and is 1080 wide. Its height counts three lines, the empty one included.
    EXPECT_EQ(std::get<TextDraw::Box>(items[0].item),
              (TextDraw::Box{static_cast<std::int32_t>(std::round(X - P)), static_cast<std::int32_t>(std::round(Y - P)),
                             static_cast<std::uint32_t>(std::round(W + 2 * P)),
                             static_cast<std::uint32_t>(std::round(3 * L * F + 2 * P))}));

    // The y of a text is its baseline, one ascent below the top of the line.
    TextDraw::Text first{"top", font(dejavu_mono).ffmpeg_path(), X, W, A * F + Y, 160, 10, ffmpeg::TextAlign::Left,
                         {255, 8, 0}};
    EXPECT_EQ(std::get<TextDraw::Text>(items[1].item), first);
    const auto& last = std::get<TextDraw::Text>(items[2].item);
    EXPECT_EQ(last.text, "bottom");
    EXPECT_FLOAT_EQ(last.y, (2 * L + A) * F + Y);  // the empty line keeps its place
}

// The border is about a sixteenth of the font size, rounded: 10 / 16 gives 1 and 50 / 16 gives 3,
// as 160 gave 10 above.
TEST(Draws, BorderFollowsTheFontSize) {
    // Font sizes of 10 and 50 px on a 1000 px high frame.
    for (auto [size, border] : {std::pair{0.01f, 1u}, std::pair{0.05f, 3u}}) {
        TextBox b = box("x", 0.1f, 0.1f, 0.5f, size);
        auto items = b.draws(1000, 1000, whole(1000, 1000));
        ASSERT_EQ(items.size(), 1u);
        EXPECT_EQ(std::get<TextDraw::Text>(items[0].item).border, border);
        b.outline = false;
        EXPECT_EQ(std::get<TextDraw::Text>(b.draws(1000, 1000, whole(1000, 1000))[0].item).border, 0u);
    }
}

// The padding counts although these boxes have no background: a crop starting at 398 misses the
// box, while one at 396 still gets the text, whose own area ends at 384.
TEST(Draws, BoxOutsideTheCropGivesNothingForThatOutput) {
    TextBox b = box("left", 0.0f, 0.4f, 0.2f, 0.05f);
    // The box spans x 0..384 of a 1920x1080 source, 397.5 with its padding
    // of a quarter of 54 px.
    framing::OutputFrame right_half{960, 1080, 960, 0, 960, 1080};
    EXPECT_TRUE(b.draws(1920, 1080, right_half).empty());
    framing::OutputFrame just_right{960, 1080, 398, 0, 960, 1080};
    EXPECT_TRUE(b.draws(1920, 1080, just_right).empty());
    framing::OutputFrame just_inside{960, 1080, 396, 0, 960, 1080};
    EXPECT_EQ(b.draws(1920, 1080, just_inside).size(), 1u);
    EXPECT_EQ(b.draws(1920, 1080, whole(1920, 1080)).size(), 1u);
}

TEST(Draws, HugeUpscaleSaturatesThePixelValues) {
    // A 2x2 crop at the bottom-right corner blown up to the largest size:
    // every pixel value lies beyond its type and is held at its limit.
    constexpr auto u32_max = std::numeric_limits<std::uint32_t>::max();
    constexpr auto i32_min = std::numeric_limits<std::int32_t>::min();
    // The scale is about 2.1 billion. The box starts 1918 pixels left of the crop and 52 above it,
    // so both positions fall below the signed limit. Even the border, about 4 source pixels,
    // exceeds the unsigned one. Converting such floats without a limit would be undefined
    // behaviour.
    TextBox b = box("x", 0.0f, 0.95f, 1.0f, 0.06f);
    b.background = true;
    auto items = b.draws(1920, 1080, framing::OutputFrame{2, 2, 1918, 1078, u32_max, u32_max});
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(std::get<TextDraw::Box>(items[0].item), (TextDraw::Box{i32_min, i32_min, u32_max, u32_max}));
    const auto& line = std::get<TextDraw::Text>(items[1].item);
    EXPECT_EQ(line.size, u32_max);
    EXPECT_EQ(line.border, u32_max);
}

// A source without width or height leaves no usable aspect to wrap by, so the result is empty
// rather than an error.
TEST(Draws, NothingForBlankTextOrNoSource) {
    EXPECT_TRUE(box(" \n ").draws(1920, 1080, whole(1920, 1080)).empty());
    EXPECT_TRUE(box("x").draws(0, 1080, whole(1920, 1080)).empty());
    EXPECT_TRUE(box("x").draws(1920, 0, whole(1920, 1080)).empty());
}

// The items of one box stay together, and a background comes before its own text, which it would
// cover if painted later.
TEST(Draws, EveryBoxInListOrder) {
    TextBox a = box("a", 0.1f, 0.1f);
    TextBox b = box("b", 0.1f, 0.6f);
    b.background = true;
    auto items = overlay::draws({a, b}, 1280, 720, whole(1280, 720));
    ASSERT_EQ(items.size(), 3u);
    EXPECT_EQ(std::get<TextDraw::Text>(items[0].item).text, "a");
    EXPECT_TRUE(std::holds_alternative<TextDraw::Box>(items[1].item));
    EXPECT_EQ(std::get<TextDraw::Text>(items[2].item).text, "b");
}

}  // namespace
