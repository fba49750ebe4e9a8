// Stands in front of a real program: notes each run, then becomes that
// program (exec, or a child in the same job on Windows), so a kill reaches
// the real one.
//   WRAP_PROGRAM   the program to run with the same arguments
//   WRAP_LOG       a file that gets one line per run: the arguments, split by spaces
//   WRAP_LOCK      a file locked for the life of the run; when another run
//                  holds it, a line is appended to WRAP_OVERLAPS
#include <cstdlib>
#include <string>

#ifndef _WIN32
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>
#endif

#ifdef _WIN32
#include <windows.h>
#include <shellapi.h>

namespace {

std::string utf8(const wchar_t* wide) {
    int n = WideCharToMultiByte(CP_UTF8, 0, wide, -1, nullptr, 0, nullptr, nullptr);
    std::string out(n > 0 ? std::size_t(n - 1) : 0, '\0');
    if (n > 1) WideCharToMultiByte(CP_UTF8, 0, wide, -1, out.data(), n, nullptr, nullptr);
    return out;
}

const wchar_t* variable(const wchar_t* name, std::wstring& value) {
    DWORD n = GetEnvironmentVariableW(name, nullptr, 0);
    if (n == 0) return nullptr;
    value.resize(n);
    value.resize(GetEnvironmentVariableW(name, value.data(), n));
    return value.c_str();
}

void append_line(const wchar_t* file, const std::string& line) {
    if (!file) return;
    HANDLE h = CreateFileW(file, FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return;
    std::string text = line + "\n";
    DWORD written = 0;
    WriteFile(h, text.data(), DWORD(text.size()), &written, nullptr);  // one write, as on POSIX
    CloseHandle(h);
}

// The command line after the program's own name, as given.
const wchar_t* arguments_of(const wchar_t* line) {
    bool quoted = false;
    for (; *line; ++line) {
        if (*line == L'"') quoted = !quoted;
        else if (!quoted && (*line == L' ' || *line == L'\t')) break;
    }
    return line;
}

}  // namespace

// Windows has no exec: the real program runs as a child with the same
// arguments and standard streams, and this one ends with its exit code. A
// kill ends the whole job, so it reaches the real one too.
int main() {
    std::wstring program, log, lock, overlaps;
    if (!variable(L"WRAP_PROGRAM", program)) return 2;
    int argc = 0;
    wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
    std::string line;
    for (int i = 1; argv && i < argc; ++i) {
        if (i > 1) line += ' ';
        line += utf8(argv[i]);
    }
    append_line(variable(L"WRAP_LOG", log), line);
    HANDLE held = INVALID_HANDLE_VALUE;
    if (variable(L"WRAP_LOCK", lock)) {
        // No sharing: a second run cannot open it while this one lives.
        held = CreateFileW(lock.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                           nullptr);
        if (held == INVALID_HANDLE_VALUE) append_line(variable(L"WRAP_OVERLAPS", overlaps), line);
    }
    std::wstring command = L"\"" + program + L"\"" + arguments_of(GetCommandLineW());
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    startup.hStdOutput = GetStdHandle(STD_OUTPUT_HANDLE);
    startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    PROCESS_INFORMATION info{};
    if (!CreateProcessW(program.c_str(), command.data(), nullptr, nullptr, TRUE, CREATE_NO_WINDOW, nullptr, nullptr,
                        &startup, &info))
        return 127;
    CloseHandle(info.hThread);
    WaitForSingleObject(info.hProcess, INFINITE);
    DWORD code = 1;
    GetExitCodeProcess(info.hProcess, &code);
    return static_cast<int>(code);
}
#else
namespace {

void append_line(const char* file, const std::string& line) {
    if (!file) return;
    int fd = ::open(file, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) return;
    std::string text = line + "\n";
    (void)!::write(fd, text.data(), text.size());  // one write: lines of parallel runs never mix
    ::close(fd);
}

}  // namespace

int main(int argc, char** argv) {
    const char* program = std::getenv("WRAP_PROGRAM");
    if (!program) return 2;
    std::string line;
    for (int i = 1; i < argc; ++i) {
        if (i > 1) line += ' ';
        line += argv[i];
    }
    append_line(std::getenv("WRAP_LOG"), line);
    if (const char* lock = std::getenv("WRAP_LOCK")) {
        // Not close-on-exec: the real program holds the lock until it ends.
        int fd = ::open(lock, O_RDWR | O_CREAT, 0644);
        if (fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) != 0) append_line(std::getenv("WRAP_OVERLAPS"), line);
    }
    argv[0] = const_cast<char*>(program);
    ::execv(program, argv);
    return 127;
}
#endif
