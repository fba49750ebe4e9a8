/*
 * Keeps a thread's name in a buffer of its own and also hands it to the system for debuggers.
 * Reading prefers that buffer, then a description set by others, then a fixed word. Where the
 * system lacks the description functions, the buffer works alone.
 */
#include "platform/thread_name.hpp"

#include <algorithm>
#include <cstring>
#include "platform/windows.hpp"

namespace platform {

namespace {

thread_local char own_name[64];
// Says how many bytes of `own_name` count, as they have no terminator; 0 means no name was set
// here.
thread_local std::size_t own_name_length = 0;

// SetThreadDescription exists from Windows 10 1607; look it up so that older
// systems still start.
using SetDescription = HRESULT(WINAPI*)(HANDLE, PCWSTR);
using GetDescription = HRESULT(WINAPI*)(HANDLE, PWSTR*);

// The name another library gave the thread through SetThreadDescription,
// as UTF-8 into `out`; 0 when it has none.
std::size_t system_name(char* out, std::size_t size) noexcept {
    // Looked up once, on the first call, and null on systems without it.
    static const auto get_description = reinterpret_cast<GetDescription>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "GetThreadDescription")));
    if (!get_description || size == 0) return 0;
    PWSTR description = nullptr;
    if (FAILED(get_description(GetCurrentThread(), &description)) || !description) return 0;
    int bytes = 0;
    if (*description) {
        // The -1 converts the terminator too, and `bytes` counts it: "main" gives 5 and the
        // function returns 4. A name that fills `out` exactly has no room for the terminator, so
        // it goes through the loop below and still fits whole.
        bytes = WideCharToMultiByte(CP_UTF8, 0, description, -1, out, static_cast<int>(size), nullptr, nullptr);
        if (bytes == 0 && GetLastError() == ERROR_INSUFFICIENT_BUFFER) {
            // Too long for the buffer: as much as fits, whole characters only.
            std::size_t n = 0;
            for (const wchar_t* c = description; *c; ++c) {
                // A high surrogate and the unit after it are one character and must be converted
                // together; `c[1]` being zero means the string ends here.
                const int units = (*c >= 0xD800 && *c <= 0xDBFF && c[1]) ? 2 : 1;
                char piece[8];
                const int k = WideCharToMultiByte(CP_UTF8, 0, c, units, piece, sizeof piece, nullptr, nullptr);
                if (k <= 0 || n + static_cast<std::size_t>(k) > size) break;
                std::memcpy(out + n, piece, static_cast<std::size_t>(k));
                n += static_cast<std::size_t>(k);
                // The loop's own `++c` steps over the other unit.
                c += units - 1;
            }
            bytes = static_cast<int>(n) + 1;  // as if terminated
        }
    }
    // The system allocated the description for this call, so each path after a successful get must
    // come through here.
    LocalFree(description);
    return bytes > 1 ? static_cast<std::size_t>(bytes - 1) : 0;
}

void set_system_name(std::string_view name) {
    static const auto set_description = reinterpret_cast<SetDescription>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "SetThreadDescription")));
    if (!set_description) return;
    // The first call only measures. The view need not be terminated, so its length is passed, and
    // `n` counts no terminator; the wide string supplies that one itself.
    int n = MultiByteToWideChar(CP_UTF8, 0, name.data(), static_cast<int>(name.size()), nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(std::max(n, 0)), L'\0');
    if (n > 0) MultiByteToWideChar(CP_UTF8, 0, name.data(), static_cast<int>(name.size()), wide.data(), n);
    set_description(GetCurrentThread(), wide.c_str());
}

}  // namespace

void set_current_thread_name(std::string_view name) {
    own_name_length = std::min(name.size(), sizeof own_name);
    std::memcpy(own_name, name.data(), own_name_length);
    set_system_name(name);
}

std::size_t current_thread_name(char* out, std::size_t size) noexcept {
    // An empty name set earlier has length 0 and so counts as none.
    if (own_name_length == 0)
        if (std::size_t n = system_name(out, size)) return n;
    const char* name = own_name_length > 0 ? own_name : "unnamed";
    std::size_t length = own_name_length > 0 ? own_name_length : 7;
    // 7 is the length of "unnamed"; either text is cut to the caller's buffer.
    length = std::min(length, size);
    std::memcpy(out, name, length);
    return length;
}

}  // namespace platform
