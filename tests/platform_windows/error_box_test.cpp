// The start-up error box appears only when standard error goes nowhere: a
// child (this program run again) is given each kind of standard error and
// reports through its exit code whether it would show the box.
#include <gtest/gtest.h>

#include <string>

#include "platform/environment.hpp"
#include "platform/error_box.hpp"
#include "test_support.hpp"

// After the platform headers: its macros would shadow their constants.
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

namespace {

using testing_support::ScopedEnv;
using testing_support::TempDir;

const bool asked = [] {
    if (platform::env("TOLVANEK_ERROR_BOX_ASK")) ExitProcess(platform::error_box_wanted() ? 1 : 0);
    return false;
}();

enum class Stderr { None, File, NullDevice, Pipe };

// Whether this program, started with that standard error, would show the box:
// 1 or 0, -1 when it could not be run.
int wanted_with(Stderr kind, const TempDir& dir) {
    ScopedEnv ask("TOLVANEK_ERROR_BOX_ASK", "1");
    wchar_t self[32768];
    DWORD n = GetModuleFileNameW(nullptr, self, 32768);
    if (n == 0 || n >= 32768) return -1;
    SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    HANDLE err = nullptr, read_end = nullptr;
    if (kind == Stderr::File)
        err = CreateFileW((dir.path() / "stderr.txt").c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inheritable,
                          CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    else if (kind == Stderr::NullDevice)
        err = CreateFileW(L"NUL", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inheritable, OPEN_EXISTING, 0,
                          nullptr);
    else if (kind == Stderr::Pipe && !CreatePipe(&read_end, &err, &inheritable, 0))
        return -1;
    if (err == INVALID_HANDLE_VALUE) return -1;
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdError = err;  // null for None: no standard error at all
    std::wstring command = L"\"" + std::wstring(self, n) + L"\"";
    PROCESS_INFORMATION process{};
    // DETACHED_PROCESS: no console either, as a window program started from Explorer.
    const BOOL started = CreateProcessW(self, command.data(), nullptr, nullptr, TRUE, DETACHED_PROCESS, nullptr,
                                        nullptr, &startup, &process);
    if (err) CloseHandle(err);
    if (!started) {
        if (read_end) CloseHandle(read_end);
        return -1;
    }
    CloseHandle(process.hThread);
    const DWORD waited = WaitForSingleObject(process.hProcess, 60000);  // only a hang guard
    DWORD code = 2;
    if (waited == WAIT_OBJECT_0) GetExitCodeProcess(process.hProcess, &code);
    else TerminateProcess(process.hProcess, 2);
    CloseHandle(process.hProcess);
    if (read_end) CloseHandle(read_end);
    return waited == WAIT_OBJECT_0 ? static_cast<int>(code) : -1;
}

TEST(ErrorBox, ShownOnlyWhenStandardErrorGoesNowhere) {
    struct Case {
        Stderr kind;
        const char* what;
        int wanted;
    };
    const Case cases[] = {
        {Stderr::None, "no standard error (started from Explorer)", 1},
        {Stderr::File, "redirected to a file", 0},
        {Stderr::NullDevice, "sent to NUL on purpose", 0},
        {Stderr::Pipe, "read through a pipe (a test, a launcher)", 0},
    };
    for (const auto& c : cases) {
        TempDir dir;
        EXPECT_EQ(wanted_with(c.kind, dir), c.wanted) << c.what;
    }
    // This test program's own standard error is read by the test runner.
    EXPECT_FALSE(platform::error_box_wanted());
}

}  // namespace
