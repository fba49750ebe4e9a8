/*
 * Runs the font search over temporary folders filled with copies of real fonts, whose names are
 * changed inside the file so that each entry can be told apart. From there it follows the results
 * onward: the shared system list, the choice of a default typeface out of such a list, and the
 * fonts handed to the interface. The tests need Open Sans and DejaVu at the paths given in
 * font_files.hpp.
 */
#include <algorithm>
#include <fstream>
#ifndef _WIN32
#include <sys/stat.h>
#endif

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "font_files.hpp"
#include "engine/fonts/fonts.hpp"
#include "test_support.hpp"
#include "base/text.hpp"

namespace {

using namespace font_files;
using testing_support::ScopedEnv;
using testing_support::TempDir;
using testing_support::read_file;
using testing_support::write_file;
namespace fs = std::filesystem;

// A copy of DejaVu Sans Mono whose full name is `name` (same length as the
// real one, written over it in every Unicode record).
std::string renamed_mono(const std::u16string& name) {
    // In a name record the platform is at byte 0, the name id at 6, the length at 8 and the
    // string's offset at 10. Only id 4, the full name, is changed, and platform 1 is skipped
    // because its strings aren't UTF-16.
    return with_name_records(read_file(dejavu_mono), [&](std::string& font, std::size_t record, std::size_t strings) {
        if (get16(font, record + 6) != 4 || get16(font, record) == 1) return;
        std::string text = utf16be(name);
        // A longer or shorter text would move the tables behind it away from the offsets in the
        // directory. "DejaVu Sans Mono" has 16 characters, so each new name needs 16 as well,
        // which is 32 bytes. The assertion leaves only this lambda, not the calling test.
        ASSERT_EQ(text.size(), get16(font, record + 8));
        font.replace(strings + get16(font, record + 10), text.size(), text);
    });
}

void put_font(const fs::path& path, const std::string& bytes) {
    fs::create_directories(path.parent_path());
    write_file(path, bytes);
}

std::vector<std::string> names(const std::vector<SystemFont>& list) {
    std::vector<std::string> out;
    for (const auto& f : list) out.push_back(f.name);
    return out;
}

TEST(Scan, FindsFontFilesByExtensionInAnyCase) {
    TempDir dir;
    std::string mono = read_file(dejavu_mono);
    // Each file carries its own name, so the list shows which extensions were taken: ttf, otf and
    // ttc are, fon and woff aren't, although all hold good font data.
    put_font(dir / "a" / "Example.TTF", renamed_mono(u"Example AAA Mono"));
    put_font(dir / "b.otf", renamed_mono(u"Example BBB Mono"));
    put_font(dir / "c.fon", renamed_mono(u"Example CCC Mono"));
    put_font(dir / "d.woff", renamed_mono(u"Example DDD Mono"));
    put_font(dir / "e.ttc", as_collection(renamed_mono(u"Example EEE Mono")));
    auto found = fonts::scan({dir.path()});
    EXPECT_THAT(names(found), testing::ElementsAre("Example AAA Mono", "Example BBB Mono", "Example EEE Mono"));
    EXPECT_EQ(found[0].path, dir / "a" / "Example.TTF");
}

#ifndef _WIN32
// A named pipe with a font's name: opening it would wait for a writer forever.
TEST(Scan, APipeNamedLikeAFontIsPassedOver) {
    TempDir dir;
    ASSERT_EQ(::mkfifo((dir / "pipe.ttf").c_str(), 0600), 0);
    put_font(dir / "b.ttf", renamed_mono(u"Example BBB Mono"));
    EXPECT_THAT(names(fonts::scan({dir.path()})), testing::ElementsAre("Example BBB Mono"));
}
#endif

TEST(Scan, SymlinkLoopIsNotFollowed) {
    TempDir dir;
    put_font(dir / "fonts" / "one.ttf", read_file(dejavu_mono));
    // The link leads back to its own parent. Following it would find one.ttf again as
    // loop/one.ttf, and so on at each level.
    fs::create_directory_symlink(dir / "fonts", dir / "fonts" / "loop");
    std::vector<fs::path> files;
    fonts::collect_font_files(dir / "fonts", 0, files);
    EXPECT_THAT(files, testing::ElementsAre(dir / "fonts" / "one.ttf"));
}

TEST(Scan, SearchesSixFolderLevelsDown) {
    TempDir dir;
    // The start folder counts as level 0, so folder "6" is the last one searched and "7" lies one
    // too deep.
    fs::path six = dir / "1" / "2" / "3" / "4" / "5" / "6";
    put_font(six / "deep.ttf", renamed_mono(u"Example Six Mono"));
    put_font(six / "7" / "deeper.ttf", renamed_mono(u"Example Svn Mono"));
    EXPECT_THAT(names(fonts::scan({dir.path()})), testing::ElementsAre("Example Six Mono"));
}

TEST(Scan, FirstFolderWinsAmongEqualNamesAndTheListIsSorted) {
    TempDir user, system;
    // The same name as the system font except for case. The two count as equal, and the one from
    // the folder given first stays, with its own spelling and path.
    put_font(user / "mine.ttf", renamed_mono(u"dejavu sans mono"));
    put_font(system / "DejaVuSansMono.ttf", read_file(dejavu_mono));
    put_font(system / "z.ttf", renamed_mono(u"AAAAAA Sans Mono"));
    auto found = fonts::scan({user.path(), system.path()});
    ASSERT_THAT(names(found), testing::ElementsAre("AAAAAA Sans Mono", "dejavu sans mono"));
    EXPECT_EQ(found[1].path, user / "mine.ttf");
}

TEST(Scan, UnusableFilesAreNotListed) {
    TempDir dir;
    std::string mono = read_file(dejavu_mono);
    // The font is sound apart from its name: one that begins with a dot is kept out of the list.
    put_font(dir / "hidden.ttf", renamed_mono(u".ejaVu Sans Mono"));
    put_font(dir / "truncated.ttf", mono.substr(0, 300));
    put_font(dir / "header-only.ttf", mono.substr(0, 12));
    put_font(dir / "text.ttf", "not a font at all, only words");
    std::string huge = mono;
    // Byte 12 of a directory record is the table's length. 1048577 is one more than 1 MiB, so the
    // name table claims to be larger than is accepted.
    put32(huge, table_record(huge, "name") + 12, 1048577);
    put_font(dir / "huge-name.ttf", huge);
    std::string empty = mono;
    put32(empty, table_record(empty, "name") + 12, 0);
    put_font(dir / "empty-name.ttf", empty);
    std::string far = as_collection(mono);
    // Byte 12 of a collection holds the offset of its first font.
    put32(far, 12, 0x7FFFFFF0);  // first font past the end
    put_font(dir / "far.ttc", far);
    // The bytes are an unchanged font, so only the quote in the path can keep it out.
    put_font(dir / "quote\".ttf", mono);
    EXPECT_THAT(fonts::scan({dir.path()}), testing::IsEmpty());
    EXPECT_FALSE(fonts::read_name(dir / "missing.ttf"));
}

TEST(Scan, CapCountsEveryFolderTogether) {
    TempDir a, b;
    fs::create_directories(b / "sub");  // the cap holds below the top folder too
    for (int i = 0; i < 120; ++i) {
        // The unnamed stream creates an empty file and closes it at once. Collecting goes by file
        // name, so the files need no font data.
        std::ofstream(a / (std::to_string(i) + ".ttf"));
        std::ofstream(b / "sub" / (std::to_string(i) + ".ttf"));
    }
    std::vector<fs::path> files;
    // The cap is compared with the whole vector, which carries over between the calls: 120 files
    // from the first folder leave room for 80 of the second folder's 120.
    fonts::collect_font_files(a.path(), 0, files, 200);
    EXPECT_EQ(files.size(), 120u);
    fonts::collect_font_files(b.path(), 0, files, 200);
    EXPECT_EQ(files.size(), 200u);
}

// XDG_DATA_HOME replaces only the .local/share part, so .fonts in the home folder stays in the
// list either way. With neither variable there is no per-user folder, and the system folders
// remain. The order matters because the scan prefers the earlier folder among equal names.
TEST(FontDirs, FontconfigFoldersPerUserFirst) {
    {
        ScopedEnv home("HOME", "/home/u");
        ScopedEnv data("XDG_DATA_HOME", nullptr);
        EXPECT_THAT(fonts::font_dirs(), testing::ElementsAre("/home/u/.local/share/fonts", "/home/u/.fonts",
                                                             "/usr/local/share/fonts", "/usr/share/fonts"));
    }
    {
        ScopedEnv home("HOME", "/home/u");
        ScopedEnv data("XDG_DATA_HOME", "/data");
        EXPECT_THAT(fonts::font_dirs(), testing::ElementsAre("/data/fonts", "/home/u/.fonts", "/usr/local/share/fonts",
                                                             "/usr/share/fonts"));
    }
    {
        ScopedEnv home("HOME", nullptr);
        ScopedEnv data("XDG_DATA_HOME", nullptr);
        EXPECT_THAT(fonts::font_dirs(), testing::ElementsAre("/usr/local/share/fonts", "/usr/share/fonts"));
    }
}

TEST(SystemFonts, ListsTheInstalledTestFonts) {
    fonts::warm_up();
    const auto& list = fonts::system_fonts();
    // Equal addresses show that the list is built once and shared, so references to it can be
    // kept.
    EXPECT_EQ(&list, &fonts::system_fonts());
    EXPECT_THAT(list, testing::Contains(SystemFont{"Open Sans", open_sans}));
    EXPECT_THAT(list, testing::Contains(SystemFont{"DejaVu Sans Mono", dejavu_mono}));
    // The order ignores case. A plain comparison would put each capital before the small letters
    // and fail on a name such as "dejavu".
    EXPECT_TRUE(std::is_sorted(list.begin(), list.end(), [](const auto& x, const auto& y) {
        return text::to_lower(x.name) < text::to_lower(y.name);
    }));
}

// --- Default overlay typeface ---

struct DefaultCase {
    const char* what;
    std::vector<SystemFont> installed;
    // Empty when no font of the list can be loaded.
    std::optional<fs::path> chosen;
};

class PickDefault : public testing::TestWithParam<DefaultCase> {};

TEST_P(PickDefault, PrefersKnownNamesThenPlainSans) {
    const auto& c = GetParam();
    const Typeface* t = fonts::pick_default(c.installed);
    if (!c.chosen) {
        EXPECT_EQ(t, nullptr) << c.what;
        // The checks below need a typeface, so a case that expects none ends here.
        return;
    }
    ASSERT_NE(t, nullptr) << c.what;
    // Compared by path, since the cases give real font files invented names.
    EXPECT_EQ(t->path, *c.chosen) << c.what;
}

// Stands for a font that is listed but can't be loaded, which the choice has to step over.
const fs::path missing = "/nonexistent/font.ttf";

// The paths tell which entry won. In the case without a plain sans, the answer is the first font
// that loads, not the serif at the end: the four unsuitable sans entries share one path, so the
// case doesn't tell them apart. The preference order outranks the list order, as "dejavu sans"
// wins from second place.
INSTANTIATE_TEST_SUITE_P(
    Lists, PickDefault,
    testing::Values(
        DefaultCase{"preferred name over an earlier sans", {{"Aardvark Sans", dejavu_mono}, {"Arial", open_sans}}, open_sans},
        DefaultCase{"preference order, case ignored",
                    {{"open sans", open_sans}, {"dejavu sans", dejavu_sans}}, dejavu_sans},
        DefaultCase{"a preferred font that fails is passed over",
                    {{"Arial", missing}, {"Open Sans", open_sans}}, open_sans},
        DefaultCase{"plain sans over bold", {{"Example Sans Bold", dejavu_mono}, {"Example Sans", dejavu_sans}},
                    dejavu_sans},
        DefaultCase{"no mono, italic, oblique or light sans",
                    {{"Example Sans Mono", dejavu_mono}, {"Example Sans Light", dejavu_mono},
                     {"Example Sans Oblique", dejavu_mono}, {"Example Sans Italic", dejavu_mono},
                     {"Example Serif", open_sans}},
                    dejavu_mono},
        DefaultCase{"any font that loads", {{"Broken", missing}, {"Example Serif", open_sans}}, open_sans},
        DefaultCase{"nothing loads", {{"Arial", missing}}, std::nullopt},
        DefaultCase{"nothing installed", {}, std::nullopt}));

TEST(DefaultFont, IsChosenOnceAndLoads) {
    const Typeface* t = fonts::default_font();
    ASSERT_NE(t, nullptr);
    // The same pointer means the choice isn't made again on later calls.
    EXPECT_EQ(t, fonts::default_font());
    EXPECT_GT(t->measure_em("Hello"), 0.0f);
}

// --- Interface fonts ---

TEST(UiDefinitions, OpenSansFirstAndDejaVuMonoForCommands) {
    auto d = fonts::ui_definitions();
    const auto& proportional = d.families.at(ports::proportional_family);
    // At least two, so that the front and the back are different entries: the wanted font first
    // and the built-in one last, as the fallback for glyphs the others lack.
    ASSERT_GE(proportional.size(), 2u);
    EXPECT_EQ(proportional.front(), "Open Sans");
    EXPECT_EQ(proportional.back(), ports::builtin_font);
    const auto& mono = d.families.at(ports::monospace_family);
    EXPECT_EQ(mono.front(), "DejaVu Sans Mono");
    EXPECT_EQ(mono.back(), ports::builtin_font);

    auto as_bytes = [](const std::string& s) { return std::vector<unsigned char>(s.begin(), s.end()); };
    // `bytes` is a pointer and is followed on the next line, so a null one has to stop the test
    // here.
    ASSERT_TRUE(d.font_data.at("Open Sans").bytes);
    EXPECT_TRUE(*d.font_data.at("Open Sans").bytes == as_bytes(read_file(open_sans)));
    EXPECT_TRUE(*d.font_data.at("DejaVu Sans Mono").bytes == as_bytes(read_file(dejavu_mono)));
}

}  // namespace
