/*
 * Pins down the text and number helpers with fixed inputs: lossy UTF-8 decoding, trimming,
 * splitting, parsing, escaping, shortening, printing and saturating conversion. Tests that walk a
 * table print the input with a failure, so the row can be found. The parsers return an optional,
 * and nullopt means that the text as a whole was refused.
 */
#include "base/text.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

// U+FFFD, the replacement character, as its three UTF-8 bytes.
const std::string fffd = "\xEF\xBF\xBD";

struct LossyCase {
    std::string input;
    std::string expected;
};

TEST(DecodeLossy, OneReplacementPerMaximalSubpart) {
    // Bytes that begin a valid sequence share one mark: E2 82 lacks just its last byte and gives
    // one. C0 can never start a sequence, A0 may not follow ED (a surrogate) and 90 may not follow
    // F4 (past U+10FFFF), so in those rows each byte gets its own: two, three and four marks.
    const LossyCase cases[] = {
        {"plain", "plain"},
        {"caf\xC3\xA9", "caf\xC3\xA9"},
        {"\xC0\xAF", fffd + fffd},
        {"\xED\xA0\x80", fffd + fffd + fffd},
        {"\xF4\x90\x80\x80", fffd + fffd + fffd + fffd},
        {"a\xE2\x82" "b", "a" + fffd + "b"},  // truncated sequence is one subpart
        {"\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},
        {"\xFF", fffd},
        {"\xE2\x82", fffd},
    };
    for (const auto& c : cases) EXPECT_EQ(text::decode_lossy(c.input), c.expected) << c.input;
}

TEST(Trim, UnicodeWhiteSpace) {
    EXPECT_EQ(text::trim(" \t 1:30 \n"), "1:30");
    EXPECT_EQ(text::trim("\xC2\xA0x\xE3\x80\x80"), "x");          // U+00A0, U+3000
    // The literal is split after the escape because a following "a" or "b" would be read as
    // another hex digit.
    EXPECT_EQ(text::trim("\xE2\x80\x8A" "a b\xE2\x80\xA8"), "a b");  // U+200A, U+2028
    EXPECT_EQ(text::trim("\xE2\x80\x8B" "a"), "\xE2\x80\x8B" "a");   // U+200B is not white space
    EXPECT_EQ(text::trim("   "), "");
    EXPECT_EQ(text::trim("\xC3\xA9 "), "\xC3\xA9");
    // A byte that is not valid UTF-8 is not white space and comes back unchanged, with no
    // replacement mark.
    EXPECT_EQ(text::trim(" \xFF"), "\xFF");
}

TEST(SplitWhiteSpace, DropsEmptyPieces) {
    EXPECT_THAT(text::split_white_space("  a\xC2\xA0" "b  c "), testing::ElementsAre("a", "b", "c"));
    EXPECT_THAT(text::split_white_space(""), testing::IsEmpty());
}

TEST(ParseDecimal, Grammar) {
    struct Case {
        const char* input;
        std::optional<double> expected;
    };
    // The number must fill the whole text, so a space, a unit or a comma refuses it. One digit on
    // either side of the point is enough: "1." and ".5" pass, "." does not. A value out of range
    // is no error: 1e400 gives infinity and 1e-400 gives zero.
    const Case cases[] = {
        {"90", 90}, {"+1.5", 1.5}, {"-5", -5}, {"1.", 1}, {".5", 0.5}, {"1.5e2", 150}, {"1E-1", 0.1},
        {"2e+3", 2000}, {"", std::nullopt}, {".", std::nullopt}, {"+", std::nullopt}, {"++1", std::nullopt},
        {"+-1", std::nullopt}, {"1e", std::nullopt}, {"1e+", std::nullopt}, {"0x10", std::nullopt},
        {" 1", std::nullopt}, {"1 ", std::nullopt}, {"1,5", std::nullopt}, {"1h", std::nullopt},
        {"1_000", std::nullopt}, {"nan(1)", std::nullopt}, {"1e400", std::numeric_limits<double>::infinity()},
        {"1e-400", 0.0},
    };
    for (const auto& c : cases) EXPECT_EQ(text::parse_decimal(c.input), c.expected) << c.input;
    EXPECT_TRUE(std::isinf(*text::parse_decimal("-Infinity")));
}

// Out of a double's range, the digits decide as much as the exponent: many
// leading zeros make a tiny number, many digits a huge one.
TEST(ParseDecimal, OutOfRangeByDigitsAndExponent) {
    const std::string zeros(400, '0');
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        std::string input;
        double expected;
    };
    // With 400 zeros after the point, the 1 stands for 1e-401, so e+500 brings it back to 1e99.
    // Likewise 1 and 400 zeros is 1e400: e-500 makes it 1e-100, while e-10 leaves 1e390, still
    // infinite. Zeros before the first digit of a whole number add nothing. The last two exponents
    // do not fit a 64-bit integer.
    const Case cases[] = {
        {"0." + zeros + "1", 0.0},
        {"-0." + zeros + "1", -0.0},
        {"0." + zeros + "1e+5", 0.0},
        {"0." + zeros + "1e+500", 1e99},
        {"1" + zeros + "e-10", inf},
        {"-1" + zeros + ".5e-2", -inf},
        {"1" + zeros + "e-500", 1e-100},
        {"0" + zeros + "1e400", inf},
        {"1e-99999999999999999999999", 0.0},
        {"1e99999999999999999999999", inf},
    };
    for (const auto& c : cases) {
        auto value = text::parse_decimal(c.input);
        // Fatal, because the lines below dereference the value.
        ASSERT_TRUE(value) << c.input;
        EXPECT_EQ(*value, c.expected) << c.input;
        // -0.0 equals 0.0 in the comparison above, so only the sign bit tells them apart.
        EXPECT_EQ(std::signbit(*value), std::signbit(c.expected)) << c.input;
    }
    EXPECT_TRUE(std::isinf(*text::parse_decimal("INF")));
    // NaN is unequal even to itself, so EXPECT_EQ could not check it.
    EXPECT_TRUE(std::isnan(*text::parse_decimal("NaN")));
}

TEST(ParseIntegers, WholeTextOnly) {
    // This is 2^32, so a 32-bit result would not hold it.
    EXPECT_EQ(text::parse_unsigned("4294967296"), 4294967296u);
    EXPECT_EQ(text::parse_unsigned("-1"), std::nullopt);
    EXPECT_EQ(text::parse_unsigned("12a"), std::nullopt);
    // Too many digits give nullopt, where parse_decimal would answer infinity.
    EXPECT_EQ(text::parse_unsigned("99999999999999999999999"), std::nullopt);
    EXPECT_EQ(text::parse_signed("-90"), -90);
    EXPECT_EQ(text::parse_signed("+7"), 7);
    EXPECT_EQ(text::parse_signed("--7"), std::nullopt);
    EXPECT_EQ(text::parse_signed("+-7"), std::nullopt);
    EXPECT_EQ(text::parse_signed("-+7"), std::nullopt);
    EXPECT_EQ(text::parse_signed("-"), std::nullopt);
}

TEST(SplitLines, OneCarriageReturnRemoved) {
    EXPECT_THAT(text::split_lines("a\r\nb\n\nc"), testing::ElementsAre("a", "b", "", "c"));
    // Only the carriage return right before the newline goes, and the final newline opens no
    // further line.
    EXPECT_THAT(text::split_lines("a\r\r\n"), testing::ElementsAre("a\r"));
    // A carriage return alone does not end a line.
    EXPECT_THAT(text::split_lines("a\rb"), testing::ElementsAre("a\rb"));
    EXPECT_THAT(text::split_lines(""), testing::IsEmpty());
    EXPECT_THAT(text::split_lines("\n"), testing::ElementsAre(""));
}

TEST(EscapeControls, ControlCharactersBecomeVisible) {
    // The row that starts with a NUL needs its length of 3, or the view would be empty. A
    // backslash is not escaped itself, so a newline and a typed "\n" come out alike.
    const struct {
        std::string_view in, out;
    } cases[] = {
        {"a\nb", "a\\nb"},
        {"\r\t", "\\r\\t"},
        {std::string_view("\0\x1F\x7F", 3), "\\x00\\x1F\\x7F"},
        {"##x %d \u00E9 \xFF", "##x %d \u00E9 \xFF"},
        {"\\n", "\\n"},
    };
    for (const auto& c : cases) EXPECT_EQ(text::escape_controls(c.in), c.out) << c.in;
}

TEST(Shorten, CutsAtACharacterWithAnEllipsis) {
    struct Case {
        std::string text;
        std::size_t characters;
        std::string want;
    };
    // The limit counts code points, not bytes, and includes the ellipsis: "abcdef" at 5 keeps four
    // letters and adds "…", while at 6 it fits untouched. At 0 there is no room even for the
    // ellipsis.
    const Case cases[] = {
        {"abcdef", 6, "abcdef"},     {"abcdef", 7, "abcdef"},   {"abcdef", 5, "abcd…"},
        {"abcdef", 1, "…"},          {"abcdef", 0, ""},         {"", 3, ""},
        {"aébc", 3, "aé…"},          {"aébc", 2, "a…"},         {"日本語です", 4, "日本語…"},
        {"a🗑🗑🗑", 3, "a🗑…"},        {"a🗑🗑", 3, "a🗑🗑"},       {"…………", 3, "……" "…"},
    };
    for (const Case& c : cases) EXPECT_EQ(text::shorten(c.text, c.characters), c.want) << c.text << " " << c.characters;
}

TEST(NumberText, ShortestAndFixed) {
    // The digits are the fewest that identify the float; widened to double first, 0.4f would print
    // as 0.4000000059604645.
    EXPECT_EQ(text::shortest(0.4f), "0.4");
    EXPECT_EQ(text::shortest(100.3f), "100.3");
    EXPECT_EQ(text::shortest(25.0), "25");
    EXPECT_EQ(text::shortest(-0.5), "-0.5");
    EXPECT_EQ(text::fixed(2.5, 3), "2.500");
    // Past the range of a 64-bit integer, and still written without an exponent.
    EXPECT_EQ(text::fixed(1e20, 0), "100000000000000000000");
}

TEST(Saturate, NaNAndRange) {
    EXPECT_EQ(numeric::saturate<std::int64_t>(std::nan("")), 0);
    EXPECT_EQ(numeric::saturate<std::int64_t>(1e300), std::numeric_limits<std::int64_t>::max());
    EXPECT_EQ(numeric::saturate<std::int64_t>(-1e300), std::numeric_limits<std::int64_t>::min());
    EXPECT_EQ(numeric::saturate<std::uint64_t>(-3), 0u);
    EXPECT_EQ(numeric::saturate<std::uint64_t>(std::numeric_limits<double>::infinity()),
              std::numeric_limits<std::uint64_t>::max());
    // 2^32 is one above the largest value, so it is clamped and does not wrap to 0.
    EXPECT_EQ(numeric::saturate<std::uint32_t>(4294967296.0), 4294967295u);
    // The fraction is cut towards zero; rounding down would give -3.
    EXPECT_EQ(numeric::saturate<std::int32_t>(-2.9), -2);
}

}  // namespace
