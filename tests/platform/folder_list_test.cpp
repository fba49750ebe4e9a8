// Listing a folder: names, what is a folder, what is a link, and the errors.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>

#include "platform/folder_list.hpp"
#include "platform/path.hpp"
#include "test_support.hpp"

namespace {

namespace fs = std::filesystem;
using testing_support::TempDir;

// "f" folder, "l" link, "-" anything else, by name.
std::map<std::string, std::string> kinds(const fs::path& folder) {
    std::map<std::string, std::string> out;
    auto listed = platform::list_folder(folder);
    if (!listed) return {{"<error>", listed.error().text()}};
    for (const auto& entry : *listed)
        out[platform::path_to_utf8(entry.name)] = entry.link ? "l" : entry.folder ? "f" : "-";
    return out;
}

TEST(ListFolder, NamesWithTheirKindsAndNoDotEntries) {
    TempDir dir;
    testing_support::write_file(dir / "clip.mp4", "x");
    testing_support::write_file(dir / "Stra\u00dfe \U0001F3AC.log", "x");
    fs::create_directory(dir / "sub");
    std::map<std::string, std::string> expected = {
        {"clip.mp4", "-"}, {"Stra\u00dfe \U0001F3AC.log", "-"}, {"sub", "f"}};
#ifndef _WIN32
    // A link to a folder is a link, never a folder to go into (Wine cannot make one).
    fs::create_directory_symlink(dir / "sub", dir / "link");
    expected["link"] = "l";
#endif
    EXPECT_EQ(kinds(dir.path()), expected);
}

TEST(ListFolder, EmptyIsNoEntriesAndMissingIsAnError) {
    TempDir dir;
    EXPECT_TRUE(kinds(dir.path()).empty());
    auto missing = platform::list_folder(dir / "absent");
    ASSERT_FALSE(missing);
    EXPECT_NE(missing.error().code, 0) << missing.error().text();
    testing_support::write_file(dir / "file", "x");
    EXPECT_FALSE(platform::list_folder(dir / "file")) << "a file is no folder";
}

}  // namespace
