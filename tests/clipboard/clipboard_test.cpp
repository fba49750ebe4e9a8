/*
 * Runs the clipboard code against copies of a fake program placed in a temporary PATH. A test
 * installs fakes under the names of real clipboard programs, gives them steps through the
 * environment, and compares the recorded arguments, input and outcome. put_file hands back the
 * outcome itself, while copy_file returns a handle whose result() is polled. The environment
 * belongs to the whole process, so the fake and its settings must be in place before the copy
 * starts.
 */
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <thread>

#include "engine/media/clipboard.hpp"
#include "test_support.hpp"
#include "base/text.hpp"

namespace {

namespace fs = std::filesystem;
using testing_support::read_file;
using testing_support::ScopedEnv;
using testing_support::TempDir;
using testing_support::write_file;

// A temporary PATH holding fake clipboard programs that record what they get.
class FakeClipboard {
public:
    // PATH is replaced and not extended, so a clipboard program installed on the machine is not
    // picked up through it.
    FakeClipboard() : path_("PATH", (dir_ / "bin").c_str()), record_("FAKE_TOOL_RECORD", (dir_ / "argv").c_str()) {
        fs::create_directory(dir_ / "bin");
    }
    void install(const std::string& name) { fs::copy_file(testing_support::tool("fake_tool"), dir_ / "bin" / name); }
    // Steps run by the fake after it copied its input.
    void steps(const std::string& more) {
        // The input is saved before the further steps run, so it is there even when they end the
        // program: exit:2 becomes stdinto:DIR/input|exit:2.
        std::string all = "stdinto:" + (dir_ / "input").string();
        if (!more.empty()) all += "|" + more;
        steps_.emplace("FAKE_TOOL_STEPS", all.c_str());
    }
    std::vector<std::string> argv() const {
        std::vector<std::string> out;
        auto record = read_file(dir_ / "argv");
        for (auto line : text::split_lines(record)) {
            if (line == "env") break;
            out.emplace_back(line);
        }
        if (out.size() >= 2) out.erase(out.begin(), out.begin() + 2);  // "argv" and the program
        return out;
    }
    // Gives the bare file name, as the recorded path lies in a temporary folder; empty when the
    // record has fewer than two lines.
    std::string program() const {
        const std::string record = read_file(dir_ / "argv");
        auto lines = text::split_lines(record);
        return lines.size() > 1 ? fs::path(std::string(lines[1])).filename().string() : "";
    }
    std::string input() const { return read_file(dir_ / "input"); }
    bool ran() const { return fs::exists(dir_ / "argv"); }
    const TempDir& dir() const { return dir_; }

private:
    // Must stay the first member: the settings below are built from its path, and members are
    // built in the order of declaration and destroyed in reverse.
    TempDir dir_;
    ScopedEnv path_;
    ScopedEnv record_;
    std::optional<ScopedEnv> steps_;
};

TEST(PutFile, ChoosesTheProgram) {
    struct Case {
        // Both null and an empty string lead to xclip even when wl-copy is installed; with a
        // display name set, xclip is the fallback.
        const char* wayland;
        std::vector<std::string> installed;
        std::string program;
        std::vector<std::string> args;
    } cases[] = {
        {"wayland-0", {"wl-copy", "xclip"}, "wl-copy", {"--type", "text/uri-list"}},
        {"wayland-0", {"xclip"}, "xclip", {"-selection", "clipboard", "-t", "text/uri-list"}},
        {nullptr, {"wl-copy", "xclip"}, "xclip", {"-selection", "clipboard", "-t", "text/uri-list"}},
        {"", {"wl-copy", "xclip"}, "xclip", {"-selection", "clipboard", "-t", "text/uri-list"}},
    };
    for (const auto& c : cases) {
        FakeClipboard fake;
        for (const auto& name : c.installed) fake.install(name);
        fake.steps("");
        ScopedEnv wayland("WAYLAND_DISPLAY", c.wayland);
        write_file(fake.dir() / "out.mp4", "video");
        auto outcome = clipboard::put_file(fake.dir() / "out.mp4");
        ASSERT_TRUE(outcome) << outcome.error();
        EXPECT_EQ(fake.program(), c.program);
        EXPECT_EQ(fake.argv(), c.args);
        EXPECT_EQ(fake.input(), "file://" + (fake.dir() / "out.mp4").string() + "\r\n");
    }
}

TEST(PutFile, NoClipboardProgramIsAClearFailure) {
    FakeClipboard fake;
    // The bin folder is empty, so neither program is found even with a Wayland display set.
    ScopedEnv wayland("WAYLAND_DISPLAY", "wayland-0");
    write_file(fake.dir() / "out.mp4", "video");
    auto outcome = clipboard::put_file(fake.dir() / "out.mp4");
    ASSERT_FALSE(outcome);
    EXPECT_EQ(outcome.error(), "no clipboard program was found — install wl-clipboard or xclip");
}

TEST(PutFile, TheFileGoesAsAnEncodedAbsoluteUriWithoutAShell) {
    FakeClipboard fake;
    fake.install("xclip");
    fake.steps("");
    ScopedEnv wayland("WAYLAND_DISPLAY", nullptr);
    fs::create_directory(fake.dir() / "a b");
    // $(touch x) would create a file x if a shell saw the name. In the URI each escaped character
    // becomes one percent code per UTF-8 byte: the blank is %20, the percent sign %25, and ü the
    // two bytes %C3%BC. Slashes stay as they are.
    const fs::path file = fake.dir() / "a b" / "$(touch x) 100% #1 'q\" ü.mp4";
    write_file(file, "video");
    fs::create_symlink(file, fake.dir() / "link.mp4");
    // Through a relative link from another working folder: canonical and absolute.
    auto old_cwd = fs::current_path();
    // The working folder belongs to the whole process, so it is put back before the first
    // assertion that could leave the test.
    fs::current_path(fake.dir().path());
    auto outcome = clipboard::put_file("link.mp4");
    fs::current_path(old_cwd);
    ASSERT_TRUE(outcome) << outcome.error();
    EXPECT_EQ(fake.input(), "file://" + fake.dir().path().string() +
                                "/a%20b/%24%28touch%20x%29%20100%25%20%231%20%27q%22%20%C3%BC.mp4\r\n");
    // This was the working folder during the copy, so a shell's touch would have left its file
    // here.
    EXPECT_FALSE(fs::exists(fake.dir() / "x"));
}

std::string repeat(std::string_view piece, std::size_t times) {
    std::string out;
    for (std::size_t i = 0; i < times; ++i) out += piece;
    return out;
}

// The message is the first line of standard error that is not blank, trimmed, or else the way the
// program ended. The limit is 200 characters and not bytes: 200 times 日 (600 bytes) stays whole,
// while 300 times ü is cut to 199 plus the ellipsis.
TEST(PutFile, FailuresTable) {
    struct Case {
        std::string steps;
        std::string error;
    } cases[] = {
        {"err:  \r\n \n  Error: Can't open display: (null)  \nsecond line\n|exit:1", "Error: Can't open display: (null)"},
        {"exit:2", "xclip failed (exit code: 2)"},
        {"err: \n|exit:3", "xclip failed (exit code: 3)"},
        {"signal:9", "xclip failed (terminated by signal 9)"},
        // A flood of a first line is cut to a readable sentence, whole characters only.
        {"errn:200000|exit:1", std::string(199, 'x') + "…"},
        {"err:" + repeat("ü", 300) + "\n|exit:1", repeat("ü", 199) + "…"},
        {"err: " + repeat("日", 200) + " \n|exit:1", repeat("日", 200)},
    };
    for (const auto& c : cases) {
        FakeClipboard fake;
        fake.install("xclip");
        fake.steps(c.steps);
        ScopedEnv wayland("WAYLAND_DISPLAY", nullptr);
        write_file(fake.dir() / "out.mp4", "video");
        auto outcome = clipboard::put_file(fake.dir() / "out.mp4");
        ASSERT_FALSE(outcome) << c.steps;
        EXPECT_EQ(outcome.error(), c.error) << c.steps;
    }
}

TEST(PutFile, AMissingFileStartsNoProgram) {
    FakeClipboard fake;
    fake.install("xclip");
    fake.steps("");
    fs::create_directory(fake.dir() / "folder");
    // A folder is refused in the same way as a path that does not exist.
    for (const fs::path& path : {fake.dir() / "gone.mp4", fake.dir() / "folder"}) {
        auto outcome = clipboard::put_file(path);
        ASSERT_FALSE(outcome);
        EXPECT_EQ(outcome.error(), "the file is no longer there");
    }
    EXPECT_FALSE(fake.ran());
}

// xclip and wl-copy go on in the background holding the inherited streams.
TEST(PutFile, AProgramThatStaysInTheBackgroundDoesNotHoldTheCopy) {
    FakeClipboard fake;
    fake.install("xclip");
    // The fake goes into the background, stores its process id, writes to standard error and
    // sleeps for 20 s. put_file must report success without waiting for it to end.
    fake.steps("daemon|pid:" + (fake.dir() / "pid").string() + "|err:later|sleep:20000");
    ScopedEnv wayland("WAYLAND_DISPLAY", nullptr);
    write_file(fake.dir() / "out.mp4", "video");
    auto outcome = clipboard::put_file(fake.dir() / "out.mp4");
    EXPECT_TRUE(outcome);
    std::optional<std::int64_t> pid;
    // The id may be written after put_file has returned, so the file is polled for up to 3000
    // times 10 ms, or 30 s.
    for (int i = 0; i < 3000 && !pid; ++i) {
        pid = text::parse_signed(read_file(fake.dir() / "pid"));
        if (!pid) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_TRUE(pid);
    EXPECT_TRUE(testing_support::process_running(*pid)) << "put_file waited for the background copy";
    // Ends the sleeper so that it does not outlive the test.
    testing_support::kill_process(*pid);
}

// A program that fills its error pipe before it exits must not hang the
// copy: the pipe is read while it runs.
TEST(PutFile, AFloodOnStandardErrorBeforeTheExitIsReadAsItComes) {
    FakeClipboard fake;
    fake.install("xclip");
    // 200000 characters are more than a Linux pipe holds by default (65536 bytes), so an unread
    // pipe would block the fake before its exit step.
    fake.steps("err:Error: target STRING not available\n|errn:200000|exit:1");
    ScopedEnv wayland("WAYLAND_DISPLAY", nullptr);
    write_file(fake.dir() / "out.mp4", "video");
    // Uses copy_file and not put_file, so a hang shows up as a result that stays empty and the
    // test can still fail. The context may be null.
    auto copy = clipboard::copy_file(fake.dir() / "out.mp4", nullptr);
    std::optional<clipboard::Outcome> outcome;
    for (int i = 0; i < 3000 && !outcome; ++i) {  // a hang guard of 30 s
        outcome = copy.result();
        if (!outcome) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_TRUE(outcome) << "the copy hangs";
    ASSERT_FALSE(*outcome);
    EXPECT_EQ(outcome->error(), "Error: target STRING not available");
}

TEST(CopyFile, ResultIsNoneUntilTheCopyEndsThenStays) {
    FakeClipboard fake;
    fake.install("xclip");
    // Holds the fake until the file "go" appears, so the copy is sure to be unfinished when
    // result() is first read.
    fake.steps("waitfor:" + (fake.dir() / "go").string());
    ScopedEnv wayland("WAYLAND_DISPLAY", nullptr);
    write_file(fake.dir() / "out.mp4", "video");
    auto context = std::make_shared<testing_support::FakeContext>();

    auto copy = clipboard::copy_file(fake.dir() / "out.mp4", context);
    EXPECT_EQ(copy.path, fake.dir() / "out.mp4");
    EXPECT_FALSE(copy.result());
    EXPECT_EQ(context->repaints, 0);

    write_file(fake.dir() / "go", "");
    std::optional<clipboard::Outcome> result;
    for (int i = 0; i < 3000 && !result; ++i) {
        result = copy.result();
        if (!result) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_TRUE(result);
    EXPECT_TRUE(*result) << result->error();
    // The repaint is asked for just after the outcome is stored.
    for (int i = 0; i < 3000 && context->repaints == 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(context->repaints, 1);
    // Reading the result does not use it up; a later call gives it again.
    auto again = copy.result();
    ASSERT_TRUE(again);
    EXPECT_TRUE(*again);
}

TEST(CopyFile, CarriesTheErrorText) {
    FakeClipboard fake;
    auto context = std::make_shared<testing_support::FakeContext>();
    // No program is installed either, yet the missing file is what gets reported.
    auto copy = clipboard::copy_file(fake.dir() / "gone.mp4", context);
    std::optional<clipboard::Outcome> result;
    for (int i = 0; i < 3000 && !result; ++i) {
        result = copy.result();
        if (!result) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_TRUE(result);
    ASSERT_FALSE(*result);
    EXPECT_EQ(result->error(), "the file is no longer there");
}

}  // namespace
