#include "platform/crash.hpp"
// Before windows.h, whose macros would replace its constants.
#include "platform/process.hpp"

#include <cstring>
#include <windows.h>

#include "platform/thread_name.hpp"

namespace platform::crash {

namespace {

// Computed at start-up, fixed storage: nothing allocated under a handler.
wchar_t log_path[32768];
LPTOP_LEVEL_EXCEPTION_FILTER previous_filter = nullptr;

void put(char* out, std::size_t& length, std::size_t size, const char* s, std::size_t n) {
    if (n > size - length) n = size - length;
    std::memcpy(out + length, s, n);
    length += n;
}

void put_hex(char* out, std::size_t& length, std::size_t size, std::uint64_t value) {
    char digits[24];
    std::size_t n = 0;
    do {
        digits[n++] = "0123456789abcdef"[value % 16];
        value /= 16;
    } while (value > 0);
    while (n > 0) put(out, length, size, &digits[--n], 1);
}

// "  0x{address} {module}+0x{offset}": the offset into the module stays
// meaningful in another run, wherever the module was loaded. Fixed buffers only.
void put_frame(char* out, std::size_t& length, std::size_t size, void* frame) {
    put(out, length, size, "  0x", 4);
    put_hex(out, length, size, reinterpret_cast<std::uintptr_t>(frame));
    HMODULE module = nullptr;
    if (!GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                            static_cast<LPCWSTR>(frame), &module))
        return;
    wchar_t path[MAX_PATH];
    DWORD n = GetModuleFileNameW(module, path, MAX_PATH);
    if (n == 0 || n >= MAX_PATH) return;
    const wchar_t* name = path;
    for (DWORD i = 0; i < n; ++i)
        if (path[i] == L'\\' || path[i] == L'/') name = path + i + 1;
    char utf8[3 * MAX_PATH];
    int bytes = WideCharToMultiByte(CP_UTF8, 0, name, static_cast<int>(path + n - name), utf8, sizeof utf8, nullptr,
                                    nullptr);
    if (bytes <= 0) return;
    put(out, length, size, " ", 1);
    put(out, length, size, utf8, static_cast<std::size_t>(bytes));
    put(out, length, size, "+0x", 3);
    put_hex(out, length, size, reinterpret_cast<std::uintptr_t>(frame) - reinterpret_cast<std::uintptr_t>(module));
}

LONG WINAPI on_unhandled(EXCEPTION_POINTERS* info) {
    // Children first: no ffmpeg goes on without us.
    kill_all_children();
    static char entry[16384];
    std::size_t length = 0;
    std::uint64_t secs = unix_now();
    char time[64];
    auto text = [&](const char* s) { put(entry, length, sizeof entry, s, std::strlen(s)); };
    text("---- ");
    put(entry, length, sizeof entry, time, format_utc(secs, time, sizeof time));
    text(" (unix ");
    char number[24];
    int n = 0;
    std::uint64_t v = secs;
    do {
        number[n++] = static_cast<char>('0' + v % 10);
        v /= 10;
    } while (v > 0);
    while (n > 0) put(entry, length, sizeof entry, &number[--n], 1);
    text("), ");
    std::string_view program = detail::program();
    put(entry, length, sizeof entry, program.data(), program.size());
    text(", thread '");
    char name[64];
    put(entry, length, sizeof entry, name, current_thread_name(name, sizeof name));
    text("'\nunhandled exception 0x");
    put_hex(entry, length, sizeof entry, info && info->ExceptionRecord ? info->ExceptionRecord->ExceptionCode : 0);
    text("\n");
    void* frames[62];
    USHORT count = CaptureStackBackTrace(0, 62, frames, nullptr);
    for (USHORT i = 0; i < count; ++i) {
        put_frame(entry, length, sizeof entry, frames[i]);
        text("\n");
    }
    text("\n");
    append(entry, length);
    return previous_filter ? previous_filter(info) : EXCEPTION_CONTINUE_SEARCH;
}

}  // namespace

void detail::set_log_path(const std::filesystem::path& path) {
    const std::wstring& text = path.native();
    std::size_t length = text.size() < sizeof log_path / sizeof log_path[0] ? text.size() : 0;
    std::memcpy(log_path, text.data(), length * sizeof(wchar_t));
    log_path[length] = L'\0';
}

void detail::install_fatal_handlers() { previous_filter = SetUnhandledExceptionFilter(on_unhandled); }

void append(const char* bytes, std::size_t length) noexcept {
    if (log_path[0] == L'\0') return;
    HANDLE file = CreateFileW(log_path, FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return;
    DWORD written = 0;
    WriteFile(file, bytes, static_cast<DWORD>(length), &written, nullptr);
    CloseHandle(file);
}

std::string backtrace_text() {
    void* frames[62];
    USHORT count = CaptureStackBackTrace(0, 62, frames, nullptr);
    std::string text;
    for (USHORT i = 0; i < count; ++i) {
        char line[64 + 3 * MAX_PATH];
        std::size_t length = 0;
        put_frame(line, length, sizeof line, frames[i]);
        text.append(line, length);
        if (i + 1 < count) text += '\n';
    }
    return text;
}

}  // namespace platform::crash
