// Paths past the classic 260 characters: the prefix the platform layer adds
// for the wide file functions, and its file services used in a folder that
// deep: atomic write, read, list, rename, and a child named such paths.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "base/text.hpp"
#include "engine/ffmpeg/files.hpp"
#include "platform/atomic_write.hpp"
#include "platform/folder_list.hpp"
#include "platform/long_path_windows.hpp"
#include "platform/path.hpp"
#include "platform/process.hpp"
#include "platform/read_file.hpp"
#include "test_support.hpp"

namespace {

namespace fs = std::filesystem;
using testing_support::TempDir;
using testing_support::tool;

TEST(Win32Path, OnlyLongAbsolutePathsGetThePrefix) {
    const std::wstring part(60, L'a');
    const std::wstring deep = part + L"\\" + part + L"\\" + part + L"\\" + part + L"\\file.txt";  // 253 characters
    struct Case {
        std::wstring given, expected;
    };
    const Case cases[] = {
        {L"C:\\short\\file.txt", L"C:\\short\\file.txt"},
        {L"C:\\" + deep, L"\\\\?\\C:\\" + deep},
        {L"C:/" + part + L"/" + part + L"/" + part + L"/" + part + L"/file.txt", L"\\\\?\\C:\\" + deep},
        {L"C:\\x\\..\\" + deep, L"\\\\?\\C:\\" + deep},  // the prefix turns off the system's clean-up
        {L"C:\\.\\" + deep, L"\\\\?\\C:\\" + deep},
        {L"\\\\server\\share\\" + deep, L"\\\\?\\UNC\\server\\share\\" + deep},
        {L"\\\\?\\C:\\" + deep, L"\\\\?\\C:\\" + deep},      // already prefixed
        {L"\\\\.\\C:\\" + deep, L"\\\\.\\C:\\" + deep},      // a device path
        {deep, deep},                                         // relative: nothing to anchor a prefix to
        {L"C:" + deep, L"C:" + deep},                         // relative to the drive's working folder
    };
    for (const auto& c : cases)
        EXPECT_EQ(platform::win32_path(fs::path(c.given)), c.expected)
            << platform::path_to_utf8(fs::path(c.given));
}

// A folder inside `root` whose path is longer than `length` characters.
fs::path deep_folder(const fs::path& root, std::size_t length) {
    fs::path folder = root;
    int level = 0;
    while (folder.native().size() <= length)
        folder /= platform::path_from_utf8("level " + std::to_string(++level) + " " + std::string(40, 'd') + " \xc3\xa9");
    return folder;
}

class LongPath : public ::testing::Test {
protected:
    void SetUp() override {
        folder = deep_folder(dir.path(), 300);
        std::error_code ec;
        fs::create_directories(folder, ec);
        ASSERT_FALSE(ec) << ec.message();
        ASSERT_GT(folder.native().size(), 260u);
    }
    TempDir dir;
    fs::path folder;
};

TEST_F(LongPath, WriteAtomicallyReadListAndRename) {
    std::error_code ec_unused;
    const fs::path config = folder / "config.json";
    ASSERT_GT(config.native().size(), 260u);
    ASSERT_EQ(platform::write_file_atomically(config, folder / "config.json.tmp", "{\"first\": 1}"),
              platform::WriteOutcome::Replaced);
    // Again over the file now there: the rename replaces it.
    ASSERT_EQ(platform::write_file_atomically(config, folder / "config.json.tmp", "{\"second\": 2}"),
              platform::WriteOutcome::Replaced);
    auto bytes = platform::read_whole_file(config, platform::max_settings_bytes);
    ASSERT_TRUE(bytes) << bytes.error().text();
    EXPECT_EQ(std::string(bytes->begin(), bytes->end()), "{\"second\": 2}");
    auto start = platform::read_file_start(config, 3);
    ASSERT_TRUE(start);
    EXPECT_EQ(std::string(start->begin(), start->end()), "{\"s");

    // No temporary file is left, and the folder lists what it holds (the C
    // runtime's folder reading, under std::filesystem, stops at 260).
    fs::create_directory(folder / "sub", ec_unused);
    auto listed = platform::list_folder(folder);
    ASSERT_TRUE(listed) << listed.error().text();
    std::set<std::string> names;
    for (const auto& entry : *listed)
        names.insert(platform::path_to_utf8(entry.name) + (entry.folder ? "/" : ""));
    EXPECT_EQ(names, (std::set<std::string>{"config.json", "sub/"}));

    const fs::path moved = folder / "config.json.bak";
    std::error_code ec;
    fs::rename(config, moved, ec);
    ASSERT_FALSE(ec) << ec.message();
    EXPECT_FALSE(fs::exists(config));
    auto again = platform::read_whole_file(moved, platform::max_settings_bytes);
    ASSERT_TRUE(again) << again.error().text();
    EXPECT_EQ(std::string(again->begin(), again->end()), "{\"second\": 2}");
}

TEST_F(LongPath, TwoPassLogsInSuchAnOutputFolderAreRemoved) {
    for (const char* name : {"clip_passlog-0.log", "clip_passlog-0.log.mbtree", "clip.mp4"})
        testing_support::write_file(folder / name, "x");
    ffmpeg::remove_pass_logs(platform::path_to_utf8(folder / "clip_passlog"));
    auto listed = platform::list_folder(folder);
    ASSERT_TRUE(listed) << listed.error().text();
    ASSERT_EQ(listed->size(), 1u);
    EXPECT_EQ(platform::path_to_utf8(listed->front().name), "clip.mp4");
}

TEST_F(LongPath, AMissingFileIsTheSystemsNotFound) {
    auto bytes = platform::read_whole_file(folder / "absent.json", platform::max_settings_bytes);
    ASSERT_FALSE(bytes);
    EXPECT_EQ(bytes.error().kind, platform::ReadFileError::Kind::System);
    // ERROR_FILE_NOT_FOUND: the file is not there, where a path the system
    // refused as too long would give ERROR_PATH_NOT_FOUND or
    // ERROR_FILENAME_EXCED_RANGE.
    EXPECT_EQ(bytes.error().os.code, 2) << bytes.error().text();
}

TEST_F(LongPath, AChildGetsSuchPathsAsArgumentsAndWritesToOne) {
    const fs::path record = dir / "argv.txt";  // the fake tool itself is no long-path program
    const std::string source = platform::path_to_utf8(folder / "clip one.mp4");
    const std::string output = platform::path_to_utf8(folder) + "\\";  // a folder argument ending in a backslash
    platform::ProcessSpec spec;
    spec.program = platform::path_to_utf8(tool("fake_tool"));
    spec.args = {"record:" + platform::path_to_utf8(record), "-i", source, output};
    auto child = platform::Child::spawn(spec);
    ASSERT_TRUE(child) << child.error().text();
    auto status = child->wait();
    ASSERT_TRUE(status && status->success());
    ASSERT_TRUE(fs::exists(record));
    auto lines = text::split_lines(testing_support::read_file(record));
    // "argv", the program, then the arguments as given.
    ASSERT_GE(lines.size(), 6u);
    EXPECT_EQ(lines[3], "-i");
    EXPECT_EQ(lines[4], source);
    EXPECT_EQ(lines[5], output);
}

}  // namespace
