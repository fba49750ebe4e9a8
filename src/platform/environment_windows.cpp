/*
 * Asks the Windows API for wide strings and converts variables to UTF-8 on the way out. Lengths
 * are not known beforehand, so a variable is read in two calls and the program's path into a
 * growing buffer.
 */
#include "platform/environment.hpp"
#include "platform/path.hpp"
#include "platform/windows.hpp"

namespace platform {

std::optional<std::string> env(const char* name) {
    std::wstring wide_name = path_from_utf8(name).native();
    // An empty variable can also give 0 without setting an error, so a stale
    // ERROR_ENVVAR_NOT_FOUND must be cleared first.
    SetLastError(ERROR_SUCCESS);
    DWORD n = GetEnvironmentVariableW(wide_name.c_str(), nullptr, 0);
    if (n == 0) {
        if (GetLastError() == ERROR_ENVVAR_NOT_FOUND) return std::nullopt;
        return std::string();
    }
    std::wstring value(n, L'\0');
    // The first call counts the terminating null, the second does not: for "abc" n is 4, and the
    // resize trims the value to 3.
    value.resize(GetEnvironmentVariableW(wide_name.c_str(), value.data(), n));
    return path_to_utf8(std::filesystem::path(value));
}

std::optional<std::filesystem::path> executable_path() {
    std::wstring buffer(MAX_PATH, L'\0');
    while (true) {
        DWORD n = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
        if (n == 0) return std::nullopt;
        // A completely filled buffer means the path was cut. The size then doubles from MAX_PATH
        // until the path fits; a buffer past 32768 is the last one tried.
        if (n < buffer.size()) {
            buffer.resize(n);
            return std::filesystem::path(buffer);
        }
        if (buffer.size() > 32768) return std::nullopt;
        buffer.resize(buffer.size() * 2);
    }
}

std::optional<std::filesystem::path> windows_folder() {
    // The system's own answer first (the shared folder, also under Terminal
    // Services); the variables only when that fails.
    wchar_t buffer[MAX_PATH + 1];
    UINT n = GetSystemWindowsDirectoryW(buffer, MAX_PATH + 1);
    if (n > 0 && n <= MAX_PATH) return std::filesystem::path(std::wstring(buffer, n));
    if (auto root = env_folder("SystemRoot")) return root;
    if (auto windir = env_folder("WINDIR")) return windir;
    return std::filesystem::path(L"C:\\Windows");
}

unsigned processor_count() {
    DWORD n = GetActiveProcessorCount(ALL_PROCESSOR_GROUPS);
    return n > 0 ? static_cast<unsigned>(n) : 1;
}

}  // namespace platform
