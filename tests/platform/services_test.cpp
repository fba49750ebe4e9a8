/*
 * Checks small platform helpers one by one: quoting a folder for explorer, building the file
 * manager command, converting paths to and from UTF-8, reading environment variables, reading
 * files under a size cap and sleeping until a deadline. Most tests run a table of inputs through
 * one function and compare exact results, error sentences included. They share no state: files
 * live in a temporary folder of the test's own, and variables are set through scoped objects.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <future>
#include <vector>
#ifndef _WIN32
#include <sys/stat.h>
#endif

#include "platform/environment.hpp"
#include "platform/open_folder.hpp"
#include "platform/path.hpp"
#include "platform/read_file.hpp"
#include "platform/sleep.hpp"
#include "test_support.hpp"

namespace {

namespace fs = std::filesystem;

// explorer splits its command line at commas as well as at spaces, so the
// folder is quoted whatever it holds.
TEST(ExplorerArgument, AlwaysQuoted) {
    struct Case {
        const char* folder;
        const char* argument;
    } cases[] = {
        {"D:\\Clips\\Smith,John", "\"D:\\Clips\\Smith,John\""},
        {"D:\\Clips", "\"D:\\Clips\""},
        {"D:\\My Clips", "\"D:\\My Clips\""},
        {"D:\\Clips;old", "\"D:\\Clips;old\""},
        {"D:\\Clips\\", "\"D:\\Clips\""},  // a backslash before the quote would escape it
        {"D:\\Clips\\\\", "\"D:\\Clips\""},
        {"C:\\", "\"C:\\\""},  // a drive keeps its backslash: "C:" alone is its working folder
        {"\\\\server\\share\\", "\"\\\\server\\share\""},
    };
    for (const auto& c : cases) EXPECT_EQ(platform::explorer_argument(c.folder), c.argument) << c.folder;
}

TEST(FileManagerCommand, IsXdgOpenWithTheFolderAsItsOneArgument) {
    auto spec = platform::file_manager_command("/media/clips/Smith,John");
    EXPECT_EQ(spec.program, "xdg-open");
    // The folder is one element of the argument list, so its comma needs no quotes here, unlike in
    // the explorer case.
    EXPECT_THAT(spec.args, testing::ElementsAre("/media/clips/Smith,John"));
}

// The valid rows hold characters of one, two and four bytes. The others fail in different ways: FF
// occurs nowhere in UTF-8, C3 announces a second byte but a full stop follows, and ED A0 80 would
// encode the surrogate U+D800, which UTF-8 forbids.
TEST(UnicodePath, ValidUtf8BytesOnly) {
    struct Case {
        const char* bytes;
        bool unicode;
    } cases[] = {
        {"/clips/plain.mp4", true}, {"/clips/caf\xC3\xA9.mp4", true}, {"/clips/\xF0\x9F\x8E\xAC.mp4", true},
        {"/clips/\xFF.mp4", false}, {"/clips/\xC3.mp4", false},      {"/clips/\xED\xA0\x80.mp4", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(platform::is_unicode_path(fs::path(c.bytes)), c.unicode) << c.bytes;
        // The bytes pass both ways unchanged, valid or not.
        EXPECT_EQ(platform::path_to_utf8(platform::path_from_utf8(c.bytes)), c.bytes);
    }
}

TEST(WindowsFolder, NoneElsewhere) { EXPECT_FALSE(platform::windows_folder()); }

TEST(EnvFolder, UnsetAndEmptyAreNone) {
    testing_support::ScopedEnv set("TOLVANEK_TEST_FOLDER", "/some folder");
    testing_support::ScopedEnv empty("TOLVANEK_TEST_EMPTY", "");
    // A null value stands for a variable that isn't set at all, as opposed to the empty one above.
    testing_support::ScopedEnv unset("TOLVANEK_TEST_UNSET", nullptr);
    EXPECT_EQ(platform::env_folder("TOLVANEK_TEST_FOLDER"), fs::path("/some folder"));
    // An empty value counts as no folder, because a name joined to an empty path would be looked
    // up in the working folder.
    EXPECT_FALSE(platform::env_folder("TOLVANEK_TEST_EMPTY"));
    EXPECT_FALSE(platform::env_folder("TOLVANEK_TEST_UNSET"));
    // Unlike env_folder, env keeps the difference: a variable set to nothing gives an empty
    // string, an unset one gives no value.
    EXPECT_EQ(platform::env("TOLVANEK_TEST_EMPTY"), std::string());
    EXPECT_FALSE(platform::env("TOLVANEK_TEST_UNSET"));
}

TEST(ReadWholeFile, BytesOrTheSystemsError) {
    testing_support::TempDir dir;
    std::string bytes(200'000, '\0');
    // 7 shares no factor with 256, so the pattern runs through all 256 byte values before it
    // repeats. Nulls, line ends and bytes above 127 are thus included, and a read that stopped at
    // one or translated it would show.
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 7);
    testing_support::write_file(dir / "font.ttf", bytes);
    auto read = platform::read_whole_file(dir / "font.ttf", platform::max_font_bytes);
    ASSERT_TRUE(read) << read.error().text();
    EXPECT_EQ(std::string(read->begin(), read->end()), bytes);

    auto missing = platform::read_whole_file(dir / "missing.ttf", platform::max_font_bytes);
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().text(), "No such file or directory (os error 2)");
    // On Linux a folder can be opened for reading and fails only at the read itself, so this is a
    // different case from the missing file.
    auto folder = platform::read_whole_file(dir.path(), platform::max_font_bytes);
    EXPECT_FALSE(folder);
}

// A device or a named pipe in a font's or the settings' place: read whole,
// /dev/zero never ends and a FIFO's open waits for a writer that never comes.
TEST(ReadWholeFile, RefusesWhatIsNoRegularFileWithoutWaiting) {
    testing_support::TempDir dir;
#ifdef _WIN32
    std::vector<fs::path> paths{"NUL"};
#else
    const fs::path fifo = dir / "fifo.ttf";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    std::vector<fs::path> paths{"/dev/zero", fifo};
#endif
    for (const fs::path& path : paths) {
        // The read runs on a thread of its own, so that one that never returns becomes a failed
        // test after 20 seconds and not a hung run.
        auto reading = std::async(std::launch::async, [path] {
            return platform::read_whole_file(path, platform::max_settings_bytes);
        });
        // FAIL returns from the test, and the destructor of a future from std::async waits for its
        // task. A reader still blocked in opening the FIFO would therefore hang the test on its
        // way out, so it has to be given a writer first.
        if (reading.wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
#ifndef _WIN32
            // Lets a blocked open go, so that the test ends.
            std::ofstream{fifo};
#endif
            FAIL() << path << " blocked the read";
        }
        auto read = reading.get();
        ASSERT_FALSE(read) << path;
        EXPECT_EQ(read.error().kind, platform::ReadFileError::Kind::NotAFile) << path;
        EXPECT_EQ(read.error().text(), "it isn't a regular file") << path;
        // Called without a time limit, on the test's own thread. It is reached only after the
        // whole read has refused the same path.
        auto start = platform::read_file_start(path, 48);
        ASSERT_FALSE(start) << path;
        EXPECT_EQ(start.error().kind, platform::ReadFileError::Kind::NotAFile) << path;
    }
}

TEST(ReadWholeFile, RefusesAFileOverTheCap) {
    testing_support::TempDir dir;
    // The cap is 1,048,576 bytes and is itself allowed: a file of exactly that size is read, one
    // byte more is refused.
    const std::uint64_t cap = 1 << 20;
    testing_support::write_file(dir / "at_cap.json", std::string(cap, 'a'));
    testing_support::write_file(dir / "over_cap.json", std::string(cap + 1, 'b'));
    auto at_cap = platform::read_whole_file(dir / "at_cap.json", cap);
    ASSERT_TRUE(at_cap) << at_cap.error().text();
    EXPECT_EQ(at_cap->size(), cap);
    auto over = platform::read_whole_file(dir / "over_cap.json", cap);
    ASSERT_FALSE(over);
    EXPECT_EQ(over.error().kind, platform::ReadFileError::Kind::TooLarge);
    EXPECT_EQ(over.error().text(), "it is larger than 1 MB");
    // The sentence picks its unit by the cap: 1,048,576 is given as 1 MB, while 1000 is given in
    // bytes.
    EXPECT_EQ(platform::read_whole_file(dir / "over_cap.json", 1000).error().text(),
              "it is larger than 1000 bytes");

    // The start of a file is read whatever its size.
    auto start = platform::read_file_start(dir / "over_cap.json", 48);
    ASSERT_TRUE(start) << start.error().text();
    EXPECT_EQ(std::string(start->begin(), start->end()), std::string(48, 'b'));
    // Asking for more than there is gives what there is, without an error: 1,048,676 bytes are
    // asked for and 1,048,576 come back.
    auto shorter = platform::read_file_start(dir / "at_cap.json", cap + 100);
    ASSERT_TRUE(shorter);
    EXPECT_EQ(shorter->size(), cap);
}

TEST(SleepUntilPrecisely, NeverReturnsBeforeTheDeadline) {
    using Clock = std::chrono::steady_clock;
    // The first two deadlines have passed or are just passing at the call, so there is nothing
    // left to wait for.
    for (auto wait : {std::chrono::microseconds(-5), std::chrono::microseconds(0), std::chrono::microseconds(300),
                      std::chrono::microseconds(3000)}) {
        auto deadline = Clock::now() + wait;
        platform::sleep_until_precisely(deadline);
        // Only waking too early is a failure. How late the call returns depends on the machine's
        // load, so no upper bound is checked.
        EXPECT_GE(Clock::now(), deadline);
    }
}

}  // namespace
