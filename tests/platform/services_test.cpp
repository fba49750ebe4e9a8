#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>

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
    EXPECT_THAT(spec.args, testing::ElementsAre("/media/clips/Smith,John"));
}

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
    testing_support::ScopedEnv unset("TOLVANEK_TEST_UNSET", nullptr);
    EXPECT_EQ(platform::env_folder("TOLVANEK_TEST_FOLDER"), fs::path("/some folder"));
    EXPECT_FALSE(platform::env_folder("TOLVANEK_TEST_EMPTY"));
    EXPECT_FALSE(platform::env_folder("TOLVANEK_TEST_UNSET"));
    EXPECT_EQ(platform::env("TOLVANEK_TEST_EMPTY"), std::string());
    EXPECT_FALSE(platform::env("TOLVANEK_TEST_UNSET"));
}

TEST(ReadWholeFile, BytesOrTheSystemsError) {
    testing_support::TempDir dir;
    std::string bytes(200'000, '\0');
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 7);
    testing_support::write_file(dir / "font.ttf", bytes);
    auto read = platform::read_whole_file(dir / "font.ttf");
    ASSERT_TRUE(read) << read.error().text();
    EXPECT_EQ(std::string(read->begin(), read->end()), bytes);

    auto missing = platform::read_whole_file(dir / "missing.ttf");
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().text(), "No such file or directory (os error 2)");
    auto folder = platform::read_whole_file(dir.path());
    EXPECT_FALSE(folder);
}

TEST(SleepUntilPrecisely, NeverReturnsBeforeTheDeadline) {
    using Clock = std::chrono::steady_clock;
    for (auto wait : {std::chrono::microseconds(-5), std::chrono::microseconds(0), std::chrono::microseconds(300),
                      std::chrono::microseconds(3000)}) {
        auto deadline = Clock::now() + wait;
        platform::sleep_until_precisely(deadline);
        EXPECT_GE(Clock::now(), deadline);
    }
}

}  // namespace
