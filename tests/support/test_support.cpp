/*
 * Gives the tests their media paths, helper programs, scratch folders, pipes and environment
 * changes. run_tool finds its program through real_tool, runs it under a time guard and turns a
 * failed run into a test failure plus a result the caller can still read. TempDir and ScopedEnv
 * tie a folder and a variable to an object's life: the constructor makes the change and the
 * destructor undoes it. Process checks, pipes and variables have a Windows and a POSIX branch that
 * keep the same contract.
 */
#include "test_support.hpp"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>
#include <thread>

#include <gtest/gtest.h>

#include "platform/environment.hpp"
#include "platform/process.hpp"

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#endif

namespace testing_support {

std::filesystem::path media(const std::string& name) {
    return platform::path_from_utf8(TEST_MEDIA_DIR) / platform::path_from_utf8(name);
}

std::filesystem::path tool(const std::string& name) {
#ifdef _WIN32
    return platform::path_from_utf8(TEST_TOOLS_DIR) / (name + ".exe");
#else
    return std::filesystem::path(TEST_TOOLS_DIR) / name;
#endif
}

std::filesystem::path real_tool(const std::string& name) {
    auto found = platform::find_program(name);
    // Thrown before anything starts, so a missing program leaves run_tool as an exception and not
    // as a status of -1.
    if (!found) throw std::runtime_error(name + " is not on PATH");
    return *found;
}

media::ToolOutput run_tool(const std::string& name, std::vector<std::string> args, std::chrono::seconds hang_guard) {
    auto description = media::tool_command(real_tool(name));
    description.args = std::move(args);
    auto out = media::output_within(description, hang_guard);
    if (out) return std::move(out).value();
    // ADD_FAILURE marks the test failed and goes on; a fatal assertion returns without a value and
    // would not compile in this function.
    ADD_FAILURE() << name << " did not run: " << out.error().text();
    media::ToolOutput failed;
    failed.status = -1;
    failed.stderr_bytes = out.error().text();
    return failed;
}

TempDir::TempDir() {
    std::random_device rd;
    for (int attempt = 0; attempt < 100; ++attempt) {
        auto candidate = std::filesystem::temp_directory_path() / ("tolvanek-test-" + std::to_string(rd()));
        std::error_code ec;
        // False both for a folder that already exists and for an error; either way the next
        // attempt draws a new number. Only a folder created by this very call is taken, so
        // parallel test programs never share one.
        if (std::filesystem::create_directory(candidate, ec)) {
            path_ = candidate;
            return;
        }
    }
    throw std::runtime_error("no temporary folder");
}

TempDir::~TempDir() {
    std::error_code ec;
    // The error_code form does not throw on a file system error; an exception leaving a destructor
    // would end the program. What cannot be removed stays behind.
    std::filesystem::remove_all(path_, ec);
}

std::string read_file(const std::filesystem::path& path) {
    // A file that cannot be opened reads as an empty string, just like an empty file.
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

void write_file(const std::filesystem::path& path, const std::string& bytes) {
    // Binary mode keeps line ends as given, and old content is dropped. The stream closes on
    // return, so a reader that follows finds the bytes written out.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// A pipe buffers a limited amount, so writing everything here could block for good before the
// caller starts to read. The detached thread owns its copy of the bytes and may outlive this call.
platform::Pipe pipe_with(std::string bytes) {
#ifdef _WIN32
    HANDLE read_end = nullptr, write_end = nullptr;
    if (!CreatePipe(&read_end, &write_end, nullptr, 0)) throw std::runtime_error("pipe");
    std::thread([write_end, bytes = std::move(bytes)] {
        std::size_t done = 0;
        while (done < bytes.size()) {
            DWORD n = 0;
            // WriteFile takes a 32-bit count, so each write offers at most 1 MiB: 2.5 MiB goes out
            // in at least three rounds.
            DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size() - done, 1 << 20));
            if (!WriteFile(write_end, bytes.data() + done, chunk, &n, nullptr) || n == 0) break;
            done += n;
        }
        // Closing the write end is what lets the reader see the end of the data.
        CloseHandle(write_end);
    }).detach();
    return platform::Pipe(reinterpret_cast<std::intptr_t>(read_end));
#else
    int fds[2];
    // Close-on-exec keeps children started meanwhile from inheriting the write end, which would
    // hold back the reader's end of file.
    if (::pipe2(fds, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
    std::thread([fd = fds[1], bytes = std::move(bytes)] {
        std::size_t done = 0;
        while (done < bytes.size()) {
            // A write may take fewer bytes than offered, so the next round starts at the count
            // reached.
            auto n = ::write(fd, bytes.data() + done, bytes.size() - done);
            if (n <= 0) break;
            done += std::size_t(n);
        }
        ::close(fd);
    }).detach();
    return platform::Pipe(fds[0]);
#endif
}

#ifdef _WIN32
bool process_running(long long pid) {
    HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION | SYNCHRONIZE, FALSE, static_cast<DWORD>(pid));
    if (!process) return false;
    // A process object can outlast its process while someone holds a handle, so opening it proves
    // nothing. A wait of zero only polls: a timeout means the process has not ended.
    bool running = WaitForSingleObject(process, 0) == WAIT_TIMEOUT;
    CloseHandle(process);
    return running;
}

void kill_process(long long pid) {
    HANDLE process = OpenProcess(PROCESS_TERMINATE, FALSE, static_cast<DWORD>(pid));
    if (!process) return;
    TerminateProcess(process, 1);
    CloseHandle(process);
}
#else
// Signal 0 delivers nothing and only tests whether the process can be signalled.
bool process_running(long long pid) {
    // A process we may not signal still runs; only ESRCH means gone.
    return ::kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH;
}
// SIGKILL cannot be caught or ignored. The process is not reaped here, so process_running stays
// true until its parent waits for it.
void kill_process(long long pid) { ::kill(static_cast<pid_t>(pid), SIGKILL); }
#endif

namespace {

// Sets (value given) or removes a variable of this process, for the C
// library's view and for the children it starts alike.
void set_env(const std::string& name, const char* value) {
#ifdef _WIN32
    // The path conversion serves here as a plain UTF-8 to UTF-16 converter.
    auto wide = [](const std::string& text) { return platform::path_from_utf8(text).wstring(); };
    std::wstring wide_name = wide(name);
    std::wstring wide_value = value ? wide(value) : std::wstring();
    // The C library takes an empty value for a removal; an empty variable
    // is set in the process environment (what children inherit) after it.
    if (_wputenv_s(wide_name.c_str(), wide_value.c_str()) != 0)
        throw std::runtime_error("cannot set " + name);
    if (!value) SetEnvironmentVariableW(wide_name.c_str(), nullptr);
    else if (!*value) SetEnvironmentVariableW(wide_name.c_str(), L"");
#else
    int failed = value ? ::setenv(name.c_str(), value, 1) : ::unsetenv(name.c_str());
    if (failed != 0) throw std::runtime_error("cannot set " + name);
#endif
}

}  // namespace

ScopedEnv::ScopedEnv(const char* name, const char* value) : name_(name) {
    // The old value must be read before set_env replaces it. had_old_ is kept apart from old_ so
    // that a variable that was set but empty comes back empty and is not removed.
    auto old = platform::env(name);
    had_old_ = old.has_value();
    if (old) old_ = *old;
    set_env(name_, value);
}

ScopedEnv::ScopedEnv(const char* name, const std::filesystem::path& value)
    : ScopedEnv(name, platform::path_to_utf8(value).c_str()) {}

// Objects for the same variable must end in reverse order, as nested scopes do, or an inner value
// is put back last.
ScopedEnv::~ScopedEnv() { set_env(name_, had_old_ ? old_.c_str() : nullptr); }

}  // namespace testing_support
