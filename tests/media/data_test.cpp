/*
 * Checks where the program keeps its data, how files from an older place are brought there, and
 * how a folder is opened in the file manager. The tests work on real files in temporary folders
 * and steer the code through environment variables such as APPDATA and PATH. Those variables
 * belong to the whole process, so tests that set them cannot run side by side in threads.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <thread>

#include "engine/media/media.hpp"
#include "test_support.hpp"
#include "base/text.hpp"

namespace {

namespace fs = std::filesystem;
using testing_support::read_file;
using testing_support::ScopedEnv;
using testing_support::TempDir;
using testing_support::write_file;

// The order is APPDATA, XDG_CONFIG_HOME, .config under HOME, then the program's own folder. An
// empty variable counts as missing, and a relative XDG path is passed over. The program's folder
// is used as it is, with no Tolvanek added.
TEST(DataDir, Chain) {
    const fs::path exe_folder = platform::executable_path()->parent_path();
    struct Case {
        const char* appdata;
        const char* xdg;
        const char* home;
        fs::path expected;
    } cases[] = {
        {"/app data", "/xdg", "/home/u", "/app data/Tolvanek"},
        {"", "/xdg", "/home/u", "/xdg/Tolvanek"},
        {nullptr, "/xdg", "/home/u", "/xdg/Tolvanek"},
        {nullptr, "", "/home/u", "/home/u/.config/Tolvanek"},
        {nullptr, nullptr, "/home/u", "/home/u/.config/Tolvanek"},
        {nullptr, "relative/xdg", "/home/u", "/home/u/.config/Tolvanek"},
        {"", "", "", exe_folder},
        {nullptr, nullptr, nullptr, exe_folder},
    };
    for (const auto& c : cases) {
        // Each row sets all three variables, so the values of the machine running the test cannot
        // decide the outcome.
        ScopedEnv appdata("APPDATA", c.appdata);
        ScopedEnv xdg("XDG_CONFIG_HOME", c.xdg);
        ScopedEnv home("HOME", c.home);
        EXPECT_EQ(media::data_dir(), c.expected)
            << (c.appdata ? c.appdata : "-") << " " << (c.xdg ? c.xdg : "-") << " " << (c.home ? c.home : "-");
    }
}

// Neither "a" nor "b" exists at first. The call makes the folders but not the file, so callers
// still have to expect that it is absent.
TEST(DataFile, CreatesTheFolderWithItsParentsAndGivesTheSamePathTwice) {
    TempDir dir;
    ScopedEnv appdata("APPDATA", (dir / "a" / "b").c_str());
    auto first = media::data_file("config.json");
    EXPECT_EQ(first, dir.path() / "a" / "b" / "Tolvanek" / "config.json");
    EXPECT_TRUE(fs::is_directory(dir.path() / "a" / "b" / "Tolvanek"));
    EXPECT_FALSE(fs::exists(first));
    EXPECT_EQ(media::data_file("config.json"), first);
}

// A regular file stands where a parent folder is needed, so creating the folder must fail. The
// path comes back all the same, and the trouble only shows when someone opens it.
TEST(DataFile, AFolderThatCannotBeMadeIsNoFailure) {
    TempDir dir;
    write_file(dir / "file", "x");
    ScopedEnv appdata("APPDATA", (dir / "file").c_str());
    EXPECT_EQ(media::data_file("crash.log"), dir.path() / "file" / "Tolvanek" / "crash.log");
}

// A file already at the target wins: the old one is neither moved over it nor deleted. Only
// regular files move.
TEST(MoveInFile, Cases) {
    struct Case {
        const char* name;
        std::function<void(const fs::path& from, const fs::path& to)> setup;
        // Since "" means absent, a row cannot expect an empty file.
        std::string from_after;  // "" : gone; "<dir>" : a folder
        std::string to_after;    // "" : nothing there
    } cases[] = {
        {"moved when only the old one exists", [](auto& from, auto&) { write_file(from, "old"); }, "", "old"},
        {"both kept when both exist",
         [](auto& from, auto& to) {
             write_file(from, "old");
             write_file(to, "new");
         },
         "old", "new"},
        {"a folder is not moved", [](auto& from, auto&) { fs::create_directory(from); }, "<dir>", ""},
        {"nothing to move", [](auto&, auto&) {}, "", ""},
    };
    for (const auto& c : cases) {
        TempDir dir;
        fs::create_directory(dir / "exe");
        fs::create_directory(dir / "data");
        const fs::path from = dir / "exe" / "config.json";
        const fs::path to = dir / "data" / "config.json";
        c.setup(from, to);
        media::move_in_file(from, to);
        // The "<dir>" marker is tested first, otherwise a folder would be compared as file
        // content.
        if (c.from_after == "<dir>")
            EXPECT_TRUE(fs::is_directory(from)) << c.name;
        else if (c.from_after.empty())
            EXPECT_FALSE(fs::exists(from)) << c.name;
        else
            EXPECT_EQ(read_file(from), c.from_after) << c.name;
        if (c.to_after.empty())
            EXPECT_FALSE(fs::exists(to)) << c.name;
        else
            EXPECT_EQ(read_file(to), c.to_after) << c.name;
        // The move may use this side name next to the target, but must not leave it behind in any
        // case, even when nothing was moved.
        EXPECT_FALSE(fs::exists(dir / "data" / "config.json.moving")) << c.name;
    }
}

// Rename would replace the link; the move must not.
TEST(MoveInFile, ADanglingLinkAtTheTargetIsKept) {
    TempDir dir;
    const fs::path from = dir / "config.json";
    const fs::path to = dir / "data" / "config.json";
    fs::create_directory(dir / "data");
    write_file(from, "old");
    // fs::exists follows links and says false for a dangling one, so on its own it would take this
    // target for free.
    fs::create_symlink(dir / "data" / "nowhere", to);
    media::move_in_file(from, to);
    EXPECT_EQ(read_file(from), "old");
    EXPECT_TRUE(fs::is_symlink(to));
    // Writing through the link would have created this file.
    EXPECT_FALSE(fs::exists(dir / "data" / "nowhere"));
}

TEST(CopyInFile, CopiesThenRemovesTheOld) {
    TempDir dir;
    write_file(dir / "old.json", "{\"a\": 1}");
    EXPECT_TRUE(media::copy_in_file(dir / "old.json", dir / "new.json"));
    EXPECT_EQ(read_file(dir / "new.json"), "{\"a\": 1}");
    // The old file goes only after a successful copy; when the copy fails it has to stay.
    EXPECT_FALSE(fs::exists(dir / "old.json"));
    EXPECT_FALSE(fs::exists(dir / "new.json.moving"));
}

TEST(MoveInOldFiles, CreatesTheDataFolder) {
    TempDir dir;
    ScopedEnv appdata("APPDATA", dir.path().c_str());
    media::move_in_old_files();
    EXPECT_TRUE(fs::is_directory(dir / "Tolvanek"));
}

TEST(OpenFolder, StartsTheFileManagerWithoutWaitingForIt) {
    TempDir dir;
    fs::create_directory(dir / "bin");
    // Under the name xdg-open in a PATH holding only this folder, the fake is what open_folder
    // starts, not the desktop's own tool.
    fs::copy_file(testing_support::tool("fake_tool"), dir / "bin" / "xdg-open");
    const fs::path folder = dir / "a folder with spaces";
    fs::create_directory(folder);
    ScopedEnv path("PATH", (dir / "bin").c_str());
    ScopedEnv record("FAKE_TOOL_RECORD", (dir / "record").c_str());
    // The fake writes its process id and then hangs, so an open_folder that waited for it would
    // never return.
    ScopedEnv steps("FAKE_TOOL_STEPS", ("pid:" + (dir / "pid").string() + "|hang").c_str());

    ASSERT_TRUE(media::open_folder(folder));

    // It returned while the file manager still runs.
    std::optional<std::int64_t> pid;
    // The pid file may not exist yet when open_folder returns. 3000 rounds of 10 ms allow 30
    // seconds on a slow machine.
    for (int i = 0; i < 3000 && !pid; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        pid = text::parse_signed(read_file(dir / "pid"));
    }
    ASSERT_TRUE(pid);
    EXPECT_TRUE(testing_support::process_running(*pid));
    // The fake hangs on purpose and would outlive the test.
    testing_support::kill_process(*pid);
    const std::string recorded = read_file(dir / "record");
    auto lines = text::split_lines(recorded);
    ASSERT_GE(lines.size(), 4u);
    // The folder arrives as one argument despite its spaces, and "env" right after it shows that
    // no further argument was passed.
    EXPECT_EQ(lines[2], folder.string());
    EXPECT_EQ(lines[3], "env");
}

TEST(OpenFolder, AMissingFileManagerIsAnError) {
    TempDir dir;
    // The folder is empty, so the lookup of the file manager finds nothing.
    ScopedEnv path("PATH", dir.path().c_str());
    auto opened = media::open_folder(dir.path());
    ASSERT_FALSE(opened);
    EXPECT_EQ(opened.error().text(), "program not found");
}

}  // namespace
