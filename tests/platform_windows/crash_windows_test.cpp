// The Windows crash log, tried in a child process: this test program run
// again with TOLVANEK_CRASH_CASE set fails in the way the case names, and the
// parent reads the entry it left: the reason, the thread's name, and frames
// given as module + offset that lead back into this program's code.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <regex>
#include <stdexcept>
#include <string>
#include <thread>

#include "platform/crash.hpp"
#include "platform/environment.hpp"
#include "platform/path.hpp"
#include "platform/thread.hpp"
#include "test_support.hpp"

// After the platform headers: its macros would shadow their constants.
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

namespace {

namespace fs = std::filesystem;
using testing_support::ScopedEnv;
using testing_support::TempDir;

// The code the faults happen in; their offsets are looked for in the entry.
volatile int* volatile nowhere = nullptr;
volatile bool keep_going = true;

__attribute__((noinline)) void fault_here() { *nowhere = 1; }

__attribute__((noinline)) int recurse_here(int depth) {
    volatile char pad[512];
    pad[0] = static_cast<char>(depth);
    if (!keep_going) return pad[0];
    return recurse_here(depth + 1) + pad[0];
}

// What the handling before ours does: end the process with the exception's
// code, as Windows would (and without Wine's debugger).
LONG WINAPI end_with_code(EXCEPTION_POINTERS* info) {
    TerminateProcess(GetCurrentProcess(), info->ExceptionRecord->ExceptionCode);
    return EXCEPTION_EXECUTE_HANDLER;
}

// Runs before main in the child: never returns.
[[noreturn]] void fail_as(const std::string& which, const fs::path& log) {
    SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX);
    SetUnhandledExceptionFilter(end_with_code);
    platform::crash::install(log, "tolvanek 1.0.0");
    platform::set_current_thread_name("main");
    if (which == "access violation") {
        fault_here();
    } else if (which == "stack overflow") {
        recurse_here(0);
    } else if (which == "worker stack overflow") {
        platform::spawn("deep worker", [] { recurse_here(0); }).join();
    } else if (which == "system-named thread") {
        // A thread named by SetThreadDescription alone, as a library would.
        std::thread([] {
            using SetDescription = HRESULT(WINAPI*)(HANDLE, PCWSTR);
            auto set = reinterpret_cast<SetDescription>(reinterpret_cast<void*>(
                GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "SetThreadDescription")));
            if (set) set(GetCurrentThread(), L"frame pacer");
            fault_here();
        }).join();
    } else if (which == "terminate") {
        try {
            throw std::logic_error("nobody catches this");
        } catch (...) {
            std::terminate();
        }
    } else if (which == "worker exception") {
        platform::spawn("frame pacer", [] { throw std::runtime_error("decoder went away"); }).join();
        std::fflush(nullptr);
        ExitProcess(0);
    }
    ExitProcess(99);
}

const bool child_case = [] {
    if (auto which = platform::env("TOLVANEK_CRASH_CASE"))
        fail_as(*which, platform::path_from_utf8(platform::env("TOLVANEK_CRASH_LOG").value_or("")));
    return false;
}();

// This program run again; its exit code, or -1 when it did not end in time.
long long run_child(const std::string& which, const fs::path& log) {
    ScopedEnv case_name("TOLVANEK_CRASH_CASE", which.c_str());
    ScopedEnv log_path("TOLVANEK_CRASH_LOG", log);
    wchar_t self[32768];
    DWORD n = GetModuleFileNameW(nullptr, self, 32768);
    if (n == 0 || n >= 32768) return -1;
    std::wstring command = L"\"" + std::wstring(self, n) + L"\"";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    if (!CreateProcessW(self, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process))
        return -1;
    CloseHandle(process.hThread);
    DWORD waited = WaitForSingleObject(process.hProcess, 120000);  // only a hang guard
    DWORD code = 0;
    if (waited != WAIT_OBJECT_0) TerminateProcess(process.hProcess, 1);
    GetExitCodeProcess(process.hProcess, &code);
    CloseHandle(process.hProcess);
    return waited == WAIT_OBJECT_0 ? static_cast<long long>(code) : -1;
}

std::string program_file_name() {
    wchar_t self[32768];
    DWORD n = GetModuleFileNameW(nullptr, self, 32768);
    return platform::path_to_utf8(fs::path(std::wstring(self, n)).filename());
}

// This program's offset of a function: the same in every run, wherever
// the system loaded it.
std::uintptr_t offset_of(const void* function) {
    return reinterpret_cast<std::uintptr_t>(function) - reinterpret_cast<std::uintptr_t>(GetModuleHandleW(nullptr));
}

struct Frame {
    std::uintptr_t address;
    std::string module;
    std::uintptr_t offset;
};

std::vector<Frame> frames_of(const std::string& entry) {
    static const std::regex frame(R"(  0x([0-9a-f]+) (\S+)\+0x([0-9a-f]+)\n)");
    std::vector<Frame> out;
    for (std::sregex_iterator it(entry.begin(), entry.end(), frame), end; it != end; ++it)
        out.push_back({std::stoull((*it)[1].str(), nullptr, 16), (*it)[2].str(), std::stoull((*it)[3].str(), nullptr, 16)});
    return out;
}

struct CrashCase {
    const char* which;
    const char* thread;          // named in the first line
    const char* reason;          // the line after it
    long long exit_code;         // -2: any but 0 (the C runtime's abort)
    const void* frame_in;        // a frame must lie in this function, when set
};

TEST(WindowsCrashLog, EachFailureLeavesOneEntryWithReasonThreadAndModuleOffsets) {
    const CrashCase cases[] = {
        {"access violation", "main", "unhandled exception 0xc0000005 (access violation)", 0xC0000005,
         reinterpret_cast<const void*>(&fault_here)},
        {"stack overflow", "main", "unhandled exception 0xc00000fd (stack overflow)", 0xC00000FD,
         reinterpret_cast<const void*>(&recurse_here)},
        {"worker stack overflow", "deep worker", "unhandled exception 0xc00000fd (stack overflow)", 0xC00000FD,
         reinterpret_cast<const void*>(&recurse_here)},
        {"system-named thread", "frame pacer", "unhandled exception 0xc0000005 (access violation)", 0xC0000005,
         reinterpret_cast<const void*>(&fault_here)},
        {"terminate", "main", "terminate called after an exception: nobody catches this", -2, nullptr},
        {"worker exception", "frame pacer", "exception: decoder went away", 0, nullptr},
    };
    const std::string program = program_file_name();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.which);
        TempDir dir;
        const fs::path log = dir / "crash.log";
        const long long code = run_child(c.which, log);
        if (c.exit_code == -2) {
            EXPECT_NE(code, 0);
            EXPECT_NE(code, -1);
        } else {
            EXPECT_EQ(code, c.exit_code) << std::hex << code;
        }
        ASSERT_TRUE(fs::exists(log));
        const std::string entry = testing_support::read_file(log);
        const std::regex first(R"(---- \d{4}-\d\d-\d\d \d\d:\d\d:\d\d UTC \(unix \d+\), tolvanek 1\.0\.0, thread '([^']*)'\n([^\n]*)\n)");
        std::smatch m;
        ASSERT_TRUE(std::regex_search(entry, m, first, std::regex_constants::match_continuous)) << entry;
        EXPECT_EQ(m[1].str(), c.thread) << entry;
        EXPECT_EQ(m[2].str(), c.reason) << entry;
        EXPECT_EQ(entry.find("---- ", 1), std::string::npos) << "one entry only:\n" << entry;
        EXPECT_THAT(entry, testing::EndsWith("\n"));

        // Every frame in this program gives the same load address, and one
        // lies in the function that failed.
        const auto frames = frames_of(entry);
        std::uintptr_t base = 0;
        int in_program = 0;
        bool in_function = false;
        for (const auto& f : frames) {
            if (f.module != program) continue;
            ++in_program;
            if (base == 0) base = f.address - f.offset;
            EXPECT_EQ(f.address - f.offset, base) << entry;
            if (c.frame_in) {
                const std::uintptr_t start = offset_of(c.frame_in);
                if (f.offset >= start && f.offset < start + 0x100) in_function = true;
            }
        }
        EXPECT_GE(in_program, 1) << entry;
        EXPECT_EQ(base % 0x10000, 0u) << "modules load at 64 KiB boundaries\n" << entry;
        if (c.frame_in) {
            EXPECT_TRUE(in_function) << entry;
        }
    }
}

}  // namespace
