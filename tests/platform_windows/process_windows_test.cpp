// The Windows forms of the process and folder services: command-line quoting,
// the program search, inheritance limited to the child's own pipes, exit
// codes, kill, pipes in binary, the file manager's command line and the data
// folder.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "base/text.hpp"
#include "platform/data_folder.hpp"
#include "platform/environment.hpp"
#include "platform/open_folder.hpp"
#include "platform/process.hpp"
#include "test_support.hpp"

// After the platform headers: its macros would shadow their constants.
#define NOMINMAX
#include <windows.h>

namespace {

namespace fs = std::filesystem;
using testing_support::ScopedEnv;
using testing_support::TempDir;
using testing_support::tool;

platform::ProcessSpec fake(std::vector<std::string> steps) {
    platform::ProcessSpec spec;
    spec.program = platform::path_to_utf8(tool("fake_tool"));
    spec.args = std::move(steps);
    spec.stdout_mode = platform::Stdio::Pipe;
    return spec;
}

std::string run_output(const platform::ProcessSpec& spec) {
    auto child = platform::Child::spawn(spec);
    if (!child) return "spawn failed: " + child.error().text();
    auto out = child->take_stdout().read_all();
    auto status = child->wait();
    if (!status || !status->success()) return "failed";
    return out.bytes;
}

TEST(CommandLine, AwkwardArgumentsArriveExactly) {
    const std::vector<std::string> awkward = {
        "", " ", "two words", "tab\there", "quote\"inside", "\"", "trailing\\", "trailing two\\\\",
        "back\\\\\"quote", "C:\\Program Files\\x\\", "%PATH%", "a,b;c=d", "^&|<>()", "Stra\u00dfe \U0001F3AC", "--", "*?",
    };
    TempDir dir;
    auto file = dir / "argv";
    std::vector<std::string> args = {"record:" + platform::path_to_utf8(file)};
    args.insert(args.end(), awkward.begin(), awkward.end());
    auto spec = fake(args);
    spec.stdout_mode = platform::Stdio::Null;
    auto child = platform::Child::spawn(spec);
    ASSERT_TRUE(child) << child.error().text();
    ASSERT_TRUE(child->wait()->success());
    const std::string recorded = testing_support::read_file(file);
    auto lines = text::split_lines(recorded);
    // "argv", the program, the record step, then the arguments.
    ASSERT_GE(lines.size(), 3 + awkward.size());
    for (std::size_t i = 0; i < awkward.size(); ++i) EXPECT_EQ(lines[3 + i], awkward[i]) << "argument " << i;
}

TEST(ProgramSearch, PathEntriesWithExeAddedButNeverTheWorkingFolder) {
    TempDir on_path, working;
    fs::copy_file(tool("fake_tool"), on_path / "stand_in_on_path.exe");
    fs::copy_file(tool("fake_tool"), working / "stand_in_here.exe");
    ScopedEnv path("PATH", platform::path_to_utf8(on_path.path()).c_str());
    auto old = fs::current_path();
    fs::current_path(working.path());
    auto found = platform::find_program("stand_in_on_path");
    auto here = platform::find_program("stand_in_here");
    fs::current_path(old);
    ASSERT_TRUE(found);
    EXPECT_TRUE(fs::equivalent(*found, on_path / "stand_in_on_path.exe"));
    EXPECT_FALSE(here) << platform::path_to_utf8(*here);
}

// Whether any process still holds the write end of a pipe whose own write
// end we closed: a broken pipe says none does.
bool writer_left(HANDLE read_end) {
    DWORD available = 0;
    return PeekNamedPipe(read_end, nullptr, 0, nullptr, &available, nullptr) != 0;
}

TEST(HandleList, AChildGetsOnlyItsOwnPipes) {
    for (bool through_platform : {true, false}) {
        SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
        HANDLE read_end = nullptr, write_end = nullptr;
        ASSERT_TRUE(CreatePipe(&read_end, &write_end, &inherit, 0));
        platform::Child child;
        PROCESS_INFORMATION raw{};
        if (through_platform) {
            auto spec = fake({"sleep:20000"});
            spec.stdout_mode = platform::Stdio::Null;
            auto spawned = platform::Child::spawn(spec);
            ASSERT_TRUE(spawned) << spawned.error().text();
            child = std::move(*spawned);
        } else {
            // The control: plain inheritance hands the child every inheritable handle.
            std::wstring line = L"\"" + tool("fake_tool").wstring() + L"\" sleep:20000";
            STARTUPINFOW startup{};
            startup.cb = sizeof startup;
            ASSERT_TRUE(CreateProcessW(nullptr, line.data(), nullptr, nullptr, TRUE, CREATE_NO_WINDOW, nullptr,
                                       nullptr, &startup, &raw));
        }
        CloseHandle(write_end);
        EXPECT_EQ(writer_left(read_end), !through_platform) << (through_platform ? "platform" : "control");
        if (through_platform) {
            platform::kill_and_wait(child);
        } else {
            TerminateProcess(raw.hProcess, 1);
            WaitForSingleObject(raw.hProcess, INFINITE);
            CloseHandle(raw.hProcess);
            CloseHandle(raw.hThread);
        }
        CloseHandle(read_end);
    }
}

// Run again with TOLVANEK_SPAWN_CASE set, this program starts children that
// hang (holding its output, which they inherit) from three threads, and ends
// while spawns are under way. Never returns. Between spawns the threads rest
// rather than spin: a thread ended in the middle of the C library's or the
// loader's work can leave a lock held that the program's end then waits for.
[[noreturn]] void end_while_spawning() {
    std::mutex lock;
    std::vector<platform::Child> children;
    const std::string program = platform::path_to_utf8(tool("fake_tool"));
    for (int i = 0; i < 3; ++i) {
        std::thread([&] {
            while (true) {
                platform::ProcessSpec spec;
                spec.program = program;
                spec.args = {"hang"};
                spec.stdout_mode = platform::Stdio::Inherit;
                auto child = platform::Child::spawn(spec);
                if (!child) Sleep(INFINITE);  // the program is ending
                {
                    std::lock_guard hold(lock);
                    children.push_back(std::move(*child));
                }
                Sleep(2);
            }
        }).detach();
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(600));
    std::fflush(nullptr);
    std::exit(0);
}

const bool spawn_case = [] {
    if (platform::env("TOLVANEK_SPAWN_CASE")) end_while_spawning();
    return false;
}();

TEST(ProgramEnd, NoChildOutlivesItsEndNotEvenOneStartedAtThatMoment) {
    // The race is narrow: a few runs make it likely to be met.
    for (int run = 0; run < 8; ++run) {
        SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
        HANDLE read_end = nullptr, write_end = nullptr;
        ASSERT_TRUE(CreatePipe(&read_end, &write_end, &inherit, 0));
        SetHandleInformation(read_end, HANDLE_FLAG_INHERIT, 0);
        ScopedEnv spawn_case_on("TOLVANEK_SPAWN_CASE", "1");
        wchar_t self[32768];
        DWORD n = GetModuleFileNameW(nullptr, self, 32768);
        ASSERT_TRUE(n > 0 && n < 32768);
        std::wstring command = L"\"" + std::wstring(self, n) + L"\"";
        STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        startup.dwFlags = STARTF_USESTDHANDLES;
        startup.hStdOutput = write_end;
        startup.hStdError = write_end;
        PROCESS_INFORMATION process{};
        ASSERT_TRUE(CreateProcessW(self, command.data(), nullptr, nullptr, TRUE, CREATE_NO_WINDOW, nullptr, nullptr,
                                   &startup, &process));
        CloseHandle(write_end);
        CloseHandle(process.hThread);
        EXPECT_EQ(WaitForSingleObject(process.hProcess, 60000), WAIT_OBJECT_0);  // only a hang guard
        DWORD code = 1;
        GetExitCodeProcess(process.hProcess, &code);
        EXPECT_EQ(code, 0u);
        CloseHandle(process.hProcess);
        // Its children hold the output until they end; once the program has
        // ended, none may be left to hold it.
        auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (writer_left(read_end) && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        EXPECT_FALSE(writer_left(read_end)) << "run " << run << ": a child outlived the program";
        CloseHandle(read_end);
    }
}

TEST(ExitCodes, TheWholeCodeAndItsText) {
    struct Case {
        std::string code;
        int expected;
        std::string text;
    };
    const std::vector<Case> cases = {
        {"0", 0, "exit code: 0"},
        {"1", 1, "exit code: 1"},
        {"255", 255, "exit code: 255"},
        {"256", 256, "exit code: 256"},
        {"-1073741819", -1073741819, "exit code: 0xc0000005"},
    };
    for (const auto& c : cases) {
        auto spec = fake({"exit:" + c.code});
        spec.stdout_mode = platform::Stdio::Null;
        auto child = platform::Child::spawn(spec);
        ASSERT_TRUE(child) << child.error().text();
        auto status = child->wait();
        ASSERT_TRUE(status);
        EXPECT_TRUE(status->exited) << c.code;
        EXPECT_EQ(status->code, c.expected) << c.code;
        EXPECT_EQ(status->text(), c.text) << c.code;
    }
}

TEST(Kill, EndsAHangingChildAndASecondKillIsNoError) {
    auto spec = fake({"hang"});
    spec.stdout_mode = platform::Stdio::Null;
    auto child = platform::Child::spawn(spec);
    ASSERT_TRUE(child) << child.error().text();
    auto running = child->try_wait();
    ASSERT_TRUE(running);
    EXPECT_FALSE(*running);
    ASSERT_TRUE(child->kill());
    auto status = child->wait();
    ASSERT_TRUE(status);
    EXPECT_FALSE(status->success());
    EXPECT_TRUE(child->kill());
}

TEST(Pipes, BytesPassUnchangedBothWays) {
    // CR LF, a lone LF and Ctrl+Z (the end of a text-mode file) must all survive.
    const std::string bytes = std::string("a\r\nb\nc\x1a" "d\0e", 9) + std::string(300000, 'x');
    auto spec = fake({"stdin"});
    spec.stdin_mode = platform::Stdio::Pipe;
    auto child = platform::Child::spawn(spec);
    ASSERT_TRUE(child) << child.error().text();
    auto out = child->take_stdout();
    {
        auto in = child->take_stdin();
        // The child echoes while we write, so read on a second thread.
        std::string echoed;
        std::thread reader([&] { echoed = out.read_all().bytes; });
        EXPECT_TRUE(in.write_all(bytes.data(), bytes.size()));
        in.close();
        reader.join();
        EXPECT_EQ(echoed.size(), bytes.size());
        EXPECT_TRUE(echoed == bytes);
    }
    EXPECT_TRUE(child->wait()->success());
}

TEST(FileManager, ExplorerGetsTheFolderInQuotesAsOneArgument) {
    struct Case {
        std::string folder;
        std::string argument;
    };
    const std::vector<Case> cases = {
        {"D:\\Clips\\Smith,John", "\"D:\\Clips\\Smith,John\""},
        {"C:\\", "\"C:\\\""},
        {"D:\\Clips\\", "\"D:\\Clips\""},
        {"D:\\Stra\u00dfe\\a b", "\"D:\\Stra\u00dfe\\a b\""},
    };
    for (const auto& c : cases) {
        auto spec = platform::file_manager_command(platform::path_from_utf8(c.folder));
        EXPECT_THAT(spec.program, testing::EndsWith("\\explorer.exe")) << c.folder;
        EXPECT_TRUE(spec.verbatim_args);
        ASSERT_EQ(spec.args.size(), 1u);
        EXPECT_EQ(spec.args[0], c.argument);
        // The command line a stand-in explorer receives.
        auto stand_in = fake({});
        stand_in.verbatim_args = true;
        stand_in.args = {"cmdline", spec.args[0]};
        EXPECT_THAT(run_output(stand_in), testing::EndsWith(" cmdline " + c.argument)) << c.folder;
    }
}

TEST(DataFolder, IsTolvanekUnderAppdata) {
    TempDir dir;
    auto appdata = dir / "Stra\u00dfe";
    fs::create_directories(appdata);
    ScopedEnv env("APPDATA", appdata);
    EXPECT_EQ(platform::data_folder(), appdata / "Tolvanek");
}

}  // namespace
