// Which installed fonts the picker lists for a search, and where the list
// opens.
#include <gtest/gtest.h>

#include "app/windows/font_picker.hpp"

namespace {

using app::windows::matching_fonts;
using app::windows::opening_row;

const std::vector<SystemFont> installed = {
    {"DejaVu Sans", "/f/DejaVuSans.ttf"},          {"DejaVu Sans Bold", "/f/DejaVuSans-Bold.ttf"},
    {"DejaVu Sans Mono", "/f/DejaVuSansMono.ttf"}, {"DejaVu Serif", "/f/DejaVuSerif.ttf"},
    {"Open Sans Bold", "/f/OpenSans-Bold.ttf"},    {"Straße Grotesk", "/f/Strasse.ttf"},
    {"Ωmega Sans", "/f/Omega.ttf"},
};

TEST(FontPicker, EveryWordOfTheSearchMustOccurInTheName) {
    const struct {
        const char* search;
        std::vector<std::size_t> want;
    } cases[] = {
        {"", {0, 1, 2, 3, 4, 5, 6}},
        {"  \t ", {0, 1, 2, 3, 4, 5, 6}},
        {"sans bold", {1, 4}},
        {"BOLD   sAnS", {1, 4}},
        {"mono", {2}},
        {"serif sans", {}},
        {"nothing", {}},
        {"STRASSE", {}},  // no folding beyond lower case
        {"STRAẞE", {5}},
        {"ωMEGA", {6}},   // non-ASCII letters are lower-cased too
        {"ans\u00A0bol", {1, 4}},  // a no-break space separates words
    };
    for (const auto& c : cases) EXPECT_EQ(matching_fonts(installed, c.search), c.want) << "'" << c.search << "'";
}

TEST(FontPicker, TheListOpensWithTheCurrentFontFourth) {
    const auto all = matching_fonts(installed, "");
    const struct {
        const char* current;
        std::size_t want;
    } cases[] = {
        {"/f/DejaVuSans.ttf", 0},         // among the first three: the top
        {"/f/DejaVuSansMono.ttf", 0},
        {"/f/DejaVuSerif.ttf", 0},
        {"/f/OpenSans-Bold.ttf", 1},
        {"/f/Omega.ttf", 3},
        {"/f//Omega.ttf", 3},             // the same file, written otherwise
        {"/elsewhere/Loaded.ttf", 0},     // not installed: the top
    };
    for (const auto& c : cases) EXPECT_EQ(opening_row(installed, all, c.current), c.want) << c.current;
}

}  // namespace
