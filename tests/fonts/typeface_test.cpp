/*
 * Loads single font files through fonts::load and checks what comes back: text widths and line
 * heights in ems, the display name, and an error sentence when a file can't be used. Loaded
 * typefaces are kept by path and handed out as pointers to one shared object, while failures are
 * tried afresh. The last tests feed name records directly to the naming rules and the table
 * parser, without a font file.
 */
#include <thread>
#include <utility>
#include <vector>
#ifndef _WIN32
#include <sys/stat.h>
#endif

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "font_files.hpp"
#include "engine/fonts/fonts.hpp"
#include "test_support.hpp"

namespace {

using namespace font_files;
using testing_support::TempDir;
using testing_support::read_file;
using testing_support::write_file;

// Turns a failed load into an exception, which ends the test with the error text as its message.
// The reference stays good after the local result is gone, because the typeface itself belongs to
// the loader.
const Typeface& loaded(const std::filesystem::path& path) {
    auto typeface = fonts::load(path);
    if (!typeface) throw std::runtime_error(typeface.error());
    return *typeface.value();
}

// Widths in font units (all three fonts have 2048 units per em, so the em
// value times 2048 is exact). The expected advances come from the fonts'
// hmtx tables; Open Sans kerns A,V by -82 in its kern table.
struct MeasureCase {
    std::filesystem::path font;
    std::string text;
    float units;
};

class Measure : public testing::TestWithParam<MeasureCase> {};

TEST_P(Measure, SumsAdvancesAndKernTablePairs) {
    const auto& c = GetParam();
    // Compared exactly, without a tolerance: multiplying by a power of two adds no rounding.
    EXPECT_EQ(loaded(c.font).measure_em(c.text) * 2048.0f, c.units) << c.text;
}

// "AV" gives 1296 + 1219 - 82 = 2433 units. In "A V" the space parts the pair, so no kerning
// applies and the sum is 1296 + 532 + 1219 = 3047. The mono font has 1233 for each character.
INSTANTIATE_TEST_SUITE_P(RealFonts, Measure,
                         testing::Values(MeasureCase{open_sans, "A", 1296}, MeasureCase{open_sans, "V", 1219},
                                         MeasureCase{open_sans, "AV", 1296 + 1219 - 82},
                                         MeasureCase{open_sans, "A V", 1296 + 532 + 1219},
                                         MeasureCase{open_sans, "", 0},
                                         MeasureCase{dejavu_mono, "AV", 2 * 1233},
                                         MeasureCase{dejavu_mono, "WiW", 3 * 1233},
                                         MeasureCase{dejavu_sans, "W i", 2025 + 651 + 569}));

TEST(Typeface, VerticalMetricsInEms) {
    const auto& open = loaded(open_sans);
    EXPECT_FLOAT_EQ(open.units_per_em, 2048.0f);
    EXPECT_FLOAT_EQ(open.ascent_em(), 2189.0f / 2048.0f);
    // The line height is the ascent plus the depth below the baseline: 2189 + 600 = 2789 units,
    // about 1.36 em.
    EXPECT_FLOAT_EQ(open.line_em(), (2189.0f + 600.0f) / 2048.0f);
    const auto& dejavu = loaded(dejavu_sans);
    EXPECT_FLOAT_EQ(dejavu.ascent_em(), 1901.0f / 2048.0f);
    EXPECT_FLOAT_EQ(dejavu.line_em(), (1901.0f + 483.0f) / 2048.0f);
}

TEST(Typeface, NamesFromTheNameTable) {
    EXPECT_EQ(loaded(open_sans).name, "Open Sans");
    EXPECT_EQ(loaded(dejavu_mono).name, "DejaVu Sans Mono");
    EXPECT_TRUE(loaded(dejavu_mono).face.kerning.empty());  // no kern table
}

TEST(Typeface, CharacterWithoutGlyphUsesTheMissingGlyph) {
    const auto& open = loaded(open_sans);
    // Open Sans has no arrows.
    EXPECT_EQ(open.glyph(U'→'), 0u);
    // Glyph 0 is the font's missing glyph, and its advance counts, so such text still takes up
    // room. The arrow is three bytes in UTF-8 but is measured as one character.
    EXPECT_EQ(open.measure_em("→"), open.em(open.advance(0)));
}

TEST(Typeface, PathTexts) {
    // Only the path is set and no file is opened. Off Windows a backslash is an ordinary character
    // in a path, so ffmpeg_path must replace it itself, while key keeps the text as it was.
    Typeface t;
    t.path = "C:\\Windows\\Fonts\\arial.ttf";
    EXPECT_EQ(t.ffmpeg_path(), "C:/Windows/Fonts/arial.ttf");
    EXPECT_EQ(t.key(), "C:\\Windows\\Fonts\\arial.ttf");
}

TEST(Load, SamePathGivesTheSameObject) {
    auto first = fonts::load(dejavu_sans);
    auto second = fonts::load(dejavu_sans);
    ASSERT_TRUE(first && second);
    EXPECT_EQ(first.value(), second.value());

    // Another path to the same file is another typeface.
    TempDir dir;
    // The link isn't resolved when typefaces are told apart, so the same font data is held under
    // two paths with equal names.
    std::filesystem::create_symlink(dejavu_sans, dir / "link.ttf");
    auto other = fonts::load(dir / "link.ttf");
    ASSERT_TRUE(other);
    EXPECT_NE(other.value(), first.value());
    EXPECT_FALSE(*other.value() == *first.value());
    EXPECT_EQ(other.value()->name, "DejaVu Sans");
}

TEST(Load, ThreadsLoadingOneNewPathGetOneObject) {
    TempDir dir;
    // A fresh copy, so no earlier test can have loaded this path and the threads really meet at
    // its first load.
    std::filesystem::copy_file(dejavu_mono, dir / "race.ttf");
    // Each thread writes only its own slot, so the vector needs no lock. It must not grow while
    // they run.
    std::vector<const Typeface*> got(8, nullptr);
    std::vector<std::thread> threads;
    for (std::size_t i = 0; i < got.size(); ++i)
        threads.emplace_back([&, i] {
            auto t = fonts::load(dir / "race.ttf");
            if (t) got[i] = t.value();
        });
    for (auto& t : threads) t.join();
    // Without this check the loop below would also pass if each load had failed, as all the
    // pointers would be null.
    ASSERT_NE(got[0], nullptr);
    for (auto* t : got) EXPECT_EQ(t, got[0]);
}

TEST(Load, FailuresAreSentencesAndAreNotCached) {
    TempDir dir;
    auto path = dir / "Broken.ttf";
    // The three loads use one path, with nothing there, then plain text, then a real font. The
    // last one succeeds only if the earlier failures weren't remembered.
    auto missing = fonts::load(path);
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error(), "couldn't read " + path.string() + ": No such file or directory (os error 2)");

    write_file(path, "this is plain text, not a font\n");
    auto text = fonts::load(path);
    ASSERT_FALSE(text);
    // FreeType's own reason follows.
    EXPECT_THAT(text.error(), testing::StartsWith(path.string() + " isn't a font ffmpeg can use: "));
    // The fixed words between path and reason are 30 characters long, so more than 32 asks for a
    // reason of at least three.
    EXPECT_GT(text.error().size(), path.string().size() + 32);

    std::filesystem::copy_file(open_sans, path, std::filesystem::copy_options::overwrite_existing);
    auto fixed = fonts::load(path);
    ASSERT_TRUE(fixed) << fixed.error();
    EXPECT_EQ(fixed.value()->name, "Open Sans");
}

// A font setting naming a device or a pipe once hung the start or ran out of
// memory; a file over the cap is refused before it is read.
TEST(Load, WhatIsNoFontFileIsRefusedAtOnce) {
    TempDir dir;
    std::vector<std::pair<std::filesystem::path, std::string>> cases;
#ifndef _WIN32
    const auto fifo = dir / "pipe.ttf";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // /dev/zero never ends and a pipe without a writer blocks when opened for reading, so both
    // must be turned away by their file type before any read.
    cases.emplace_back("/dev/zero", "it isn't a regular file");
    cases.emplace_back(fifo, "it isn't a regular file");
#endif
    const auto huge = dir / "huge.ttf";
    write_file(huge, "");
    // One byte over the cap: 64 × 1048576 + 1 = 67108865.
    std::filesystem::resize_file(huge, (64u << 20) + 1);  // sparse: nothing is written
    cases.emplace_back(huge, "it is larger than 64 MB");
    for (const auto& [path, reason] : cases) {
        auto loaded = fonts::load(path);
        ASSERT_FALSE(loaded) << path;
        EXPECT_EQ(loaded.error(), "couldn't read " + path.string() + ": " + reason);
    }
}

TEST(Load, TruncatedFontIsRefused) {
    TempDir dir;
    auto path = dir / "cut.ttf";
    // The cut leaves the font's opening signature in place, so a check of the first bytes alone
    // wouldn't refuse it.
    write_file(path, read_file(dejavu_mono).substr(0, 200));
    auto t = fonts::load(path);
    ASSERT_FALSE(t);
    EXPECT_THAT(t.error(), testing::StartsWith(path.string() + " isn't a font ffmpeg can use: "));
}

TEST(Load, BitmapFontIsRefusedWithASentence) {
    // FreeType opens a BDF font, but it has no units per em to measure in.
    TempDir dir;
    // The ttf extension doesn't mislead FreeType, which goes by the content. The refusal has to
    // come from the check on the units per em, without which measuring would divide by zero.
    auto path = dir / "bitmap.ttf";
    write_file(path,
               "STARTFONT 2.1\nFONT -misc-test-medium-r-normal--8-80-75-75-c-80-iso10646-1\nSIZE 8 75 75\n"
               "FONTBOUNDINGBOX 8 8 0 0\nSTARTPROPERTIES 2\nFONT_ASCENT 7\nFONT_DESCENT 1\nENDPROPERTIES\n"
               "CHARS 1\nSTARTCHAR A\nENCODING 65\nSWIDTH 1000 0\nDWIDTH 8 0\nBBX 8 8 0 0\nBITMAP\n"
               "FF\n81\n81\n81\n81\n81\n81\nFF\nENDCHAR\nENDFONT\n");
    auto t = fonts::load(path);
    ASSERT_FALSE(t);
    EXPECT_EQ(t.error(), path.string() + " isn't a font ffmpeg can use: InvalidFont");
}

TEST(Load, PathWithADoubleQuoteIsRefused) {
    TempDir dir;
    auto path = dir / "say \"hi\".ttf";
    // The font itself is good, so the sentence must come from the path, not from reading the file.
    std::filesystem::copy_file(dejavu_mono, path);
    auto t = fonts::load(path);
    ASSERT_FALSE(t);
    EXPECT_EQ(t.error(), path.string() +
                             " can't be used as a font: its path contains a double quote — rename the file or its folder");
}

TEST(Load, CollectionLoadsItsFirstFace) {
    TempDir dir;
    auto path = dir / "pair.ttc";
    write_file(path, as_collection(read_file(dejavu_mono)));
    const auto& t = loaded(path);
    EXPECT_EQ(t.name, "DejaVu Sans Mono");
    // The width shows that the glyph tables are found through the moved offsets, not only the
    // name.
    EXPECT_EQ(t.measure_em("AV") * 2048.0f, 2 * 1233);
}

TEST(Load, FontWithOnlyMacintoshNamesIsNamedAfterItsFile) {
    TempDir dir;
    auto path = dir / "Plain Mac.ttf";
    write_file(path, with_name_records(read_file(dejavu_mono),
                                       [](std::string& font, std::size_t record, std::size_t) { put16(font, record, 1); }));
    EXPECT_EQ(loaded(path).name, "Plain Mac");
}

// --- Name rules ---

struct NameCase {
    const char* what;
    std::vector<fonts::NameRecord> records;
    // Empty when the records give no usable name.
    std::optional<std::string> name;
};

class FaceName : public testing::TestWithParam<NameCase> {};

TEST_P(FaceName, FollowsTheNameRules) {
    EXPECT_EQ(fonts::face_name(GetParam().records), GetParam().name) << GetParam().what;
}

// The arguments of `record` are platform, encoding, language, name id and text. Id 4 is the full
// name, 1 and 2 are family and style, 16 and 17 their typographic forms; 1033 is US English and
// 1031 German. A full name beats a family name, 16 with 17 goes before 1 with 2, and the style
// "Regular" is dropped in any case. The lone surrogate \xD800 can't be decoded, so the next record
// is used.
INSTANTIATE_TEST_SUITE_P(
    Records, FaceName,
    testing::Values(
        NameCase{"full name", {record(3, 1, 1033, 1, u"Noto Sans"), record(3, 1, 1033, 4, u"Noto Sans Display")},
                 "Noto Sans Display"},
        NameCase{"regular", {record(3, 1, 1033, 1, u"Noto Sans"), record(3, 1, 1033, 2, u"Regular")}, "Noto Sans"},
        NameCase{"regular in capitals", {record(3, 1, 1033, 1, u"Noto Sans"), record(3, 1, 1033, 2, u"REGULAR")},
                 "Noto Sans"},
        NameCase{"style", {record(3, 1, 1033, 1, u"Noto Sans"), record(3, 1, 1033, 2, u"Bold Italic")},
                 "Noto Sans Bold Italic"},
        NameCase{"no subfamily", {record(3, 1, 1033, 1, u"Noto Sans")}, "Noto Sans"},
        NameCase{"typographic names first",
                 {record(3, 1, 1033, 1, u"Noto Sans Cond"), record(3, 1, 1033, 2, u"Regular"),
                  record(3, 1, 1033, 16, u"Noto Sans"), record(3, 1, 1033, 17, u"Condensed")},
                 "Noto Sans Condensed"},
        NameCase{"US English wins over an earlier language",
                 {record(3, 1, 1031, 4, u"Schrift Fett"), record(3, 1, 1033, 4, u"Font Bold")}, "Font Bold"},
        NameCase{"first usable record without US English",
                 {record(0, 3, 0, 4, u"Unicode Name"), record(3, 1, 1031, 4, u"Windows Name")}, "Unicode Name"},
        NameCase{"trimmed, blank skipped",
                 {record(3, 1, 1033, 4, u"   "), record(3, 1, 1031, 4, u"  Spaced  ")}, "Spaced"},
        NameCase{"undecodable record skipped",
                 {record(3, 1, 1033, 4, u"\xD800x"), record(3, 1, 1031, 4, u"Good")}, "Good"},
        NameCase{"Macintosh and other encodings ignored",
                 {record(1, 0, 0, 4, u"Mac Name"), record(3, 10, 1033, 4, u"Wide Name")}, std::nullopt},
        NameCase{"no family", {record(3, 1, 1033, 2, u"Bold")}, std::nullopt}));

TEST(NameTable, ParsesRecordsAndSkipsThoseOutside) {
    // Two records; the second points past the end.
    std::string table("\x00\x00\x00\x02\x00\x1E", 6);
    // Makes one 12-byte record for Windows, Unicode and US English. The offset counts from the
    // start of the string area, not of the table.
    auto rec = [](std::uint16_t id, std::uint16_t length, std::uint16_t offset) {
        std::string r(12, '\0');
        put16(r, 0, 3);
        put16(r, 2, 1);
        put16(r, 4, 1033);
        put16(r, 6, id);
        put16(r, 8, length);
        put16(r, 10, offset);
        return r;
    };
    // The strings begin at 0x1E = 30, which is the 6-byte header plus two records of 12. "Hi"
    // fills bytes 30 to 33 and the table ends there, so the second record, at offset 4, would need
    // bytes 34 to 37.
    table += rec(4, 4, 0) + rec(1, 4, 4) + utf16be(u"Hi");
    auto records = fonts::parse_name_table(table);
    ASSERT_TRUE(records);
    ASSERT_EQ(records->size(), 1u);
    EXPECT_EQ(fonts::face_name(*records), "Hi");

    // Two records need 30 bytes. A table too short for its own record list fails as a whole,
    // whereas a single string outside it costs only that record.
    EXPECT_FALSE(fonts::parse_name_table(table.substr(0, 20)));  // records cut off
    EXPECT_FALSE(fonts::parse_name_table(""));
}

}  // namespace
