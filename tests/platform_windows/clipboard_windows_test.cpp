// The clipboard's PowerShell command, run through a stand-in program (Wine's
// powershell.exe is a stub that succeeds without doing anything).
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "base/text.hpp"
#include "platform/clipboard.hpp"
#include "platform/clipboard_windows.hpp"
#include "platform/environment.hpp"
#include "platform/path.hpp"
#include "test_support.hpp"

namespace {

namespace fs = std::filesystem;
using testing_support::ScopedEnv;
using testing_support::TempDir;

// The command with a stand-in in PowerShell's place, under an awkward folder.
struct StandIn {
    TempDir dir;
    fs::path program;
    // The blank and the accented letter in the folder's name make each run depend on the program
    // path being quoted and converted from UTF-8 correctly.
    StandIn() {
        fs::create_directories(dir / "Windows PowerShell \u00e9");
        program = dir / "Windows PowerShell \u00e9/powershell.exe";
        fs::copy_file(testing_support::tool("fake_tool"), program);
    }
    // Takes the real command and swaps the program alone, so the arguments and the variable under
    // test are the ones clipboard_command made.
    platform::ProcessSpec command(const fs::path& file) const {
        auto spec = platform::clipboard_command(file);
        spec.program = platform::path_to_utf8(program);
        return spec;
    }
};

// The file's name isn't among the arguments: the command reads it from a variable, so PowerShell
// never parses its characters as code. -LiteralPath also keeps brackets, as in [1], from acting as
// wildcards.
const std::vector<std::string> expected_args = {"-NoProfile", "-NonInteractive", "-Command",
                                                "Set-Clipboard -LiteralPath $env:TOLVANEK_CLIPBOARD_FILE"};

TEST(ClipboardCommand, IsPowerShellUnderTheWindowsFolder) {
    auto spec = platform::clipboard_command(platform::path_from_utf8("C:\\a.mp4"));
    auto windows = platform::windows_folder();
    ASSERT_TRUE(windows);
    // Compared as paths and not as strings, so that forward and backward slashes count as the same
    // separator.
    EXPECT_EQ(platform::path_from_utf8(spec.program), *windows / "System32/WindowsPowerShell/v1.0/powershell.exe");
    EXPECT_EQ(spec.args, expected_args);
    // The last argument contains blanks and relies on the ordinary quoting to arrive as one.
    EXPECT_FALSE(spec.verbatim_args);
}

TEST(ClipboardCommand, TheStandInGetsTheFixedArgumentsAndTheOrdinaryPathInTheVariable) {
    struct Case {
        std::string file;
        std::string variable;
    };
    // The long-path prefix is dropped: \\?\C:\Clips becomes C:\Clips, and \\?\UNC\server\share
    // becomes \\server\share. Other paths have to arrive unchanged, with their quotes, percent
    // signs, dollar signs and backticks.
    const std::vector<Case> cases = {
        {"C:\\Clips\\two words.mp4", "C:\\Clips\\two words.mp4"},
        {"\\\\?\\C:\\Clips\\long one.mp4", "C:\\Clips\\long one.mp4"},
        {"\\\\?\\UNC\\server\\share\\100% \"q\" 'x'.mp4", "\\\\server\\share\\100% \"q\" 'x'.mp4"},
        {"D:\\Stra\u00dfe \U0001F3AC\\%PATH% & ^!.mov", "D:\\Stra\u00dfe \U0001F3AC\\%PATH% & ^!.mov"},
        {"C:\\a;b $env:USERNAME `(x)` [1].mkv", "C:\\a;b $env:USERNAME `(x)` [1].mkv"},
    };
    StandIn stand_in;
    auto record = stand_in.dir / "record";
    // The arguments belong to PowerShell here, so the helper is steered through variables. Its
    // steps are unset in case the surrounding environment has some.
    ScopedEnv recording("FAKE_TOOL_RECORD", record);
    ScopedEnv steps("FAKE_TOOL_STEPS", nullptr);
    for (const auto& c : cases) {
        // Without this, a run that recorded nothing could pass on the record of the case before.
        // Removing a file that isn't there, as in the first round, is no error.
        fs::remove(record);
        auto result = platform::run_clipboard_program("PowerShell", stand_in.command(platform::path_from_utf8(c.file)), {});
        ASSERT_TRUE(result) << c.file << ": " << result.error();
        const std::string recorded = testing_support::read_file(record);
        auto lines = text::split_lines(recorded);
        // "argv", the program, its arguments, "env", the variables.
        ASSERT_GE(lines.size(), 2 + expected_args.size()) << c.file;
        std::vector<std::string> args(lines.begin() + 2, lines.begin() + 2 + long(expected_args.size()));
        EXPECT_EQ(args, expected_args) << c.file;
        EXPECT_EQ(lines[2 + expected_args.size()], "env") << c.file;
        EXPECT_THAT(lines, testing::Contains("TOLVANEK_CLIPBOARD_FILE=" + c.variable))
            << c.file;
    }
}

TEST(ClipboardCommand, AFailingPowerShellIsAFailureWithASentence) {
    struct Case {
        const char* steps;
        std::string error;
    };
    // The first row prints a blank line, the message and a position, and only the message is kept,
    // without its line end. With nothing printed, the sentence is built from the name passed in
    // and the exit code.
    const std::vector<Case> cases = {
        {"err:\r\nSet-Clipboard : Access is denied.\r\nAt line:1 char:1\r\n|exit:1", "Set-Clipboard : Access is denied."},
        {"exit:1", "PowerShell failed (exit code: 1)"},
    };
    StandIn stand_in;
    for (const auto& c : cases) {
        // Made anew in each round, so one case's steps are undone before the next case sets its
        // own.
        ScopedEnv steps("FAKE_TOOL_STEPS", c.steps);
        auto result = platform::run_clipboard_program("PowerShell", stand_in.command(stand_in.program), {});
        ASSERT_FALSE(result) << c.steps;
        EXPECT_EQ(result.error(), c.error);
    }
}

}  // namespace
