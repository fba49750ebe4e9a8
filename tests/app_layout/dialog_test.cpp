// The file and folder dialogs through zenity: its arguments, a chosen path,
// a cancel, and no zenity at all, with fakes on PATH.
#include <cstdlib>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "platform/dialog.hpp"
#include "test_support.hpp"

namespace {

using testing_support::TempDir;

// Puts a fake zenity (or none) first on PATH for the test's length.
class FakeZenity {
public:
    // PATH is replaced, not extended, so the bin folder is the only place searched. With an empty
    // body that folder stays empty, which is how a missing zenity is played.
    explicit FakeZenity(const std::string& body) {
        std::filesystem::create_directories(dir_ / "bin");
        if (!body.empty()) {
            std::ofstream script(dir_ / "bin" / "zenity");
            // The arguments are saved one per line before the body runs, so they are kept even if
            // the body exits with an error. Bodies must stick to shell builtins such as echo and
            // exit, as other commands are not found on this PATH.
            script << "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" << (dir_ / "args").string() << "'\n" << body;
            // Closed before use: this flushes the text, and Linux refuses to execute a file still
            // open for writing.
            script.close();
            std::filesystem::permissions(dir_ / "bin" / "zenity", std::filesystem::perms::owner_all);
        }
        // Kept as a copy, because the setenv below may invalidate the pointer getenv returned.
        old_ = std::getenv("PATH");
        ::setenv("PATH", (dir_ / "bin").c_str(), 1);
    }
    // Runs before dir_ is destroyed, so PATH has stopped naming the folder by then. In the test
    // each block ends its fake this way before the next one starts.
    ~FakeZenity() { ::setenv("PATH", old_.c_str(), 1); }
    std::string args() const {
        std::ifstream in(dir_ / "args");
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

private:
    TempDir dir_;
    std::string old_;
};

TEST(Dialogs, ZenityAnswersCancelsOrIsMissing) {
    const std::array<platform::FileFilter, 2> filters{platform::FileFilter{"Video files", {"*.mp4", "*.mkv"}},
                                                      platform::FileFilter{"All files", {"*"}}};
    {
        FakeZenity zenity("echo '/clips/été a.mp4'\n");
        const auto answer = platform::choose_file(filters);
        EXPECT_EQ(answer.chosen, std::filesystem::path("/clips/été a.mp4"));
        EXPECT_FALSE(answer.failure);
        // A filter's patterns are joined by spaces after the bar, and without a title no --title
        // argument is passed.
        EXPECT_EQ(zenity.args(), "--file-selection\n--file-filter=Video files | *.mp4 *.mkv\n--file-filter=All files | *\n");
    }
    {
        FakeZenity zenity("echo /opt/ff/ffmpeg\n");
        EXPECT_EQ(platform::choose_file(std::span(filters).first(1), "Choose ffmpeg").chosen,
                  std::filesystem::path("/opt/ff/ffmpeg"));
        EXPECT_EQ(zenity.args(), "--file-selection\n--title=Choose ffmpeg\n--file-filter=Video files | *.mp4 *.mkv\n");
    }
    {
        FakeZenity zenity("echo /clips/out\n");
        EXPECT_EQ(platform::choose_folder().chosen, std::filesystem::path("/clips/out"));
        EXPECT_EQ(zenity.args(), "--file-selection\n--directory\n");
    }
    {
        FakeZenity zenity("exit 1\n");  // cancelled
        const auto answer = platform::choose_file(filters);
        // Exit code 1 with no output counts as a cancel: no path, but no failure to report either.
        EXPECT_FALSE(answer.chosen);
        EXPECT_FALSE(answer.failure);
    }
    {
        FakeZenity zenity("echo /half/typed; exit 5\n");  // failed: nothing is chosen
        // The exit code outranks the output: a path was printed, yet code 5 discards it.
        EXPECT_FALSE(platform::choose_file(filters).chosen);
    }
    {
        FakeZenity none("");
        const auto answer = platform::choose_folder();
        EXPECT_FALSE(answer.chosen);
        // Must hold before the next line dereferences the message.
        ASSERT_TRUE(answer.failure);
        EXPECT_NE(answer.failure->find("zenity is not installed"), std::string::npos);
    }
}

}  // namespace
