/*
 * Checks lower-casing of UTF-8 text over several scripts, including a letter that becomes two code
 * points and an invalid byte that becomes U+FFFD.
 */
#include <string>

#include <gtest/gtest.h>

#include "base/text.hpp"

namespace {

// The second Σ ends its word and still gives σ, not ς: the mapping ignores context.
TEST(LowerCase, FullUnicodeMapping) {
    struct Case {
        std::string in, out;
    } cases[] = {
        {"ABC xyz 09", "abc xyz 09"},
        {"ÀÉÎÕÜ ÞŸ", "àéîõü þÿ"},
        {"ĀĂĄ Ǆ ǅ", "āăą ǆ ǆ"},
        {"ΑΒΓ ΣΣ Ω", "αβγ σσ ω"},
        {"АБВ ЁЖ", "абв ёж"},
        {"ԱԲ ႠႡ", "աբ ⴀⴁ"},
        {"ＡＢ", "ａｂ"},
        {"𐐀𐐁", "𐐨𐐩"},
        {"İ", "i\u0307"},
        {"K Å", "k å"},  // Kelvin and Ångström signs
        {"\xff" "A", "\uFFFD" "a"},
        {"日本", "日本"},
    };
    for (const auto& c : cases) EXPECT_EQ(text::to_lower(c.in), c.out) << c.in;
}

}  // namespace
