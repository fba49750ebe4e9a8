/*
 * Pairs an error code with the system's own message for it, or with "unknown error" when there is
 * none.
 */
#include "platform/os_error.hpp"
#include "platform/path.hpp"
#include "platform/windows.hpp"

namespace platform {

// Call this before anything else that could replace the thread's last error.
OsError OsError::last() { return from_code(static_cast<int>(GetLastError())); }

OsError OsError::from_code(int code) {
    wchar_t* buffer = nullptr;
    // The system allocates the text and stores its address through the cast pointer, so it is
    // released with LocalFree. Inserts are ignored because no arguments are passed for
    // placeholders such as %1.
    DWORD n = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                             nullptr, static_cast<DWORD>(code), 0, reinterpret_cast<LPWSTR>(&buffer), 0, nullptr);
    std::string message = "unknown error";
    if (n > 0 && buffer) {
        std::wstring wide(buffer, n);
        while (!wide.empty() && (wide.back() == L'\r' || wide.back() == L'\n' || wide.back() == L' ')) wide.pop_back();
        message = path_to_utf8(std::filesystem::path(wide));
    }
    if (buffer) LocalFree(buffer);
    return {code, message};
}

}  // namespace platform
