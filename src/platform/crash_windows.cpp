#include "platform/crash.hpp"
// Before windows.h, whose macros would replace its constants.
#include "platform/process.hpp"

#include <cstring>

#include "platform/long_path_windows.hpp"
#include "platform/thread_name.hpp"
#include "platform/windows.hpp"

namespace platform::crash {

namespace {

// Computed at start-up, fixed storage: nothing allocated under a handler.
wchar_t log_path[32768];
LPTOP_LEVEL_EXCEPTION_FILTER previous_filter = nullptr;

// Stack kept back on every thread the program starts, so that the filter
// still runs after a stack overflow.
constexpr ULONG reserved_stack = 64 * 1024;

// The calling thread's stack: from the start of its reservation to the end
// of the committed pages the current frame lies in, which run up to the
// stack's base (GetCurrentThreadStackLimits, without needing Windows 8).
bool stack_limits(ULONG_PTR& low, ULONG_PTR& high) {
    volatile char here = 0;
    MEMORY_BASIC_INFORMATION region{};
    if (!VirtualQuery(const_cast<char*>(&here), &region, sizeof region)) return false;
    low = reinterpret_cast<ULONG_PTR>(region.AllocationBase);
    high = reinterpret_cast<ULONG_PTR>(region.BaseAddress) + region.RegionSize;
    return true;
}

void put(char* out, std::size_t& length, std::size_t size, const char* s, std::size_t n) {
    if (n > size - length) n = size - length;
    std::memcpy(out + length, s, n);
    length += n;
}

void put_text(char* out, std::size_t& length, std::size_t size, const char* s) {
    put(out, length, size, s, std::strlen(s));
}

void put_number(char* out, std::size_t& length, std::size_t size, std::uint64_t value, unsigned base) {
    char digits[24];
    std::size_t n = 0;
    do {
        digits[n++] = "0123456789abcdef"[value % base];
        value /= base;
    } while (value > 0);
    while (n > 0) put(out, length, size, &digits[--n], 1);
}

// "  0x{address} {module}+0x{offset}": the offset into the module stays
// meaningful in another run, wherever the module was loaded. `path` holds a
// module's file name of any length (a long-path folder included).
void put_frame(char* out, std::size_t& length, std::size_t size, std::uintptr_t frame, wchar_t* path,
               DWORD path_size) {
    put_text(out, length, size, "  0x");
    put_number(out, length, size, frame, 16);
    // Address 0 would name the program itself.
    if (frame == 0) return;
    HMODULE module = nullptr;
    if (!GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                            reinterpret_cast<LPCWSTR>(frame), &module))
        return;
    DWORD n = GetModuleFileNameW(module, path, path_size);
    if (n == 0 || n >= path_size) return;
    const wchar_t* name = path;
    for (DWORD i = 0; i < n; ++i)
        if (path[i] == L'\\' || path[i] == L'/') name = path + i + 1;
    char utf8[1024];
    int bytes = WideCharToMultiByte(CP_UTF8, 0, name, static_cast<int>(path + n - name), utf8, sizeof utf8, nullptr,
                                    nullptr);
    if (bytes <= 0) return;
    put_text(out, length, size, " ");
    put(out, length, size, utf8, static_cast<std::size_t>(bytes));
    put_text(out, length, size, "+0x");
    put_number(out, length, size, frame - reinterpret_cast<std::uintptr_t>(module), 16);
}

const char* exception_name(DWORD code) {
    switch (code) {
        case EXCEPTION_ACCESS_VIOLATION: return "access violation";
        case EXCEPTION_STACK_OVERFLOW: return "stack overflow";
        case EXCEPTION_INT_DIVIDE_BY_ZERO: return "integer division by zero";
        case EXCEPTION_ILLEGAL_INSTRUCTION: return "illegal instruction";
        case EXCEPTION_PRIV_INSTRUCTION: return "privileged instruction";
        case EXCEPTION_IN_PAGE_ERROR: return "in-page error";
        case EXCEPTION_BREAKPOINT: return "breakpoint";
        case EXCEPTION_DATATYPE_MISALIGNMENT: return "misaligned data";
        case 0xC0000374: return "heap corruption";
        case 0xC0000409: return "stack buffer overrun";
        default: return nullptr;
    }
}

constexpr int max_frames = 62;

// The frames from the faulting instruction outwards, unwound from the
// context the exception gave, by the unwind tables of each module. Reads
// only within the faulting thread's stack [low, high).
int walk_stack(CONTEXT context, std::uintptr_t low, std::uintptr_t high, std::uintptr_t* frames) {
    int count = 0;
#if defined(__x86_64__) || defined(_M_X64)
    while (count < max_frames && context.Rip != 0) {
        frames[count++] = context.Rip;
        DWORD64 image = 0;
        PRUNTIME_FUNCTION function = RtlLookupFunctionEntry(context.Rip, &image, nullptr);
        if (function) {
            void* handler_data = nullptr;
            DWORD64 establisher = 0;
            RtlVirtualUnwind(UNW_FLAG_NHANDLER, image, context.Rip, function, &context, &handler_data,
                             &establisher, nullptr);
        } else {
            // A leaf function, or a jump to a bad address: the return
            // address is on top of the stack.
            if (context.Rsp < low || context.Rsp + 8 > high) break;
            std::memcpy(&context.Rip, reinterpret_cast<const void*>(context.Rsp), 8);
            context.Rsp += 8;
        }
        if (context.Rsp < low || context.Rsp >= high) break;
    }
#else
    (void)context;
    (void)low;
    (void)high;
    (void)frames;
#endif
    return count;
}

// What the filter hands the reporter thread: the entry is written there, on
// a stack of its own, so that a thread whose stack overflowed needs almost
// none of what it has left.
struct Pending {
    DWORD code = 0;
    CONTEXT context{};
    std::uintptr_t stack_low = 0, stack_high = 0;
    char thread[64];
    std::size_t thread_length = 0;
};
Pending pending;
HANDLE request = nullptr;       // set by the filter
HANDLE finished = nullptr;      // set by the reporter; stays set
volatile LONG reporting = 0;    // 1 once a thread has taken the reporter
DWORD reporter_id = 0;

void write_pending() {
    kill_all_children();  // no ffmpeg goes on without us
    static char entry[16384];
    static wchar_t module_path[32768];
    std::size_t length = 0;
    const std::size_t size = sizeof entry;
    const std::uint64_t secs = unix_now();
    char time[64];
    put_text(entry, length, size, "---- ");
    put(entry, length, size, time, format_utc(secs, time, sizeof time));
    put_text(entry, length, size, " (unix ");
    put_number(entry, length, size, secs, 10);
    put_text(entry, length, size, "), ");
    const std::string_view program = detail::program();
    put(entry, length, size, program.data(), program.size());
    put_text(entry, length, size, ", thread '");
    put(entry, length, size, pending.thread, pending.thread_length);
    put_text(entry, length, size, "'\nunhandled exception 0x");
    put_number(entry, length, size, pending.code, 16);
    if (const char* name = exception_name(pending.code)) {
        put_text(entry, length, size, " (");
        put_text(entry, length, size, name);
        put_text(entry, length, size, ")");
    }
    put_text(entry, length, size, "\n");
    static std::uintptr_t frames[max_frames];
    const int count = walk_stack(pending.context, pending.stack_low, pending.stack_high, frames);
    for (int i = 0; i < count; ++i) {
        put_frame(entry, length, size, frames[i], module_path, sizeof module_path / sizeof module_path[0]);
        put_text(entry, length, size, "\n");
    }
    put_text(entry, length, size, "\n");
    append(entry, length);
}

DWORD WINAPI reporter(void*) {
    WaitForSingleObject(request, INFINITE);
    write_pending();
    SetEvent(finished);
    return 0;
}

LONG WINAPI on_unhandled(EXCEPTION_POINTERS* info) {
    // One entry per process: the first failing thread writes it, any other
    // waits for it before the process ends.
    if (InterlockedCompareExchange(&reporting, 1, 0) == 0) {
        pending.code = info && info->ExceptionRecord ? info->ExceptionRecord->ExceptionCode : 0;
        if (info && info->ContextRecord) pending.context = *info->ContextRecord;
        ULONG_PTR low = 0, high = 0;
        stack_limits(low, high);
        pending.stack_low = low;
        pending.stack_high = high;
        pending.thread_length = current_thread_name(pending.thread, sizeof pending.thread);
        if (request && finished) {
            SetEvent(request);
            WaitForSingleObject(finished, 30000);
        } else {
            write_pending();
        }
    } else if (finished && GetCurrentThreadId() != reporter_id) {
        WaitForSingleObject(finished, 30000);
    }
    return previous_filter ? previous_filter(info) : EXCEPTION_CONTINUE_SEARCH;
}

}  // namespace

void detail::set_log_path(const std::filesystem::path& path) {
    const std::wstring text = win32_path(path);
    std::size_t length = text.size() < sizeof log_path / sizeof log_path[0] ? text.size() : 0;
    std::memcpy(log_path, text.data(), length * sizeof(wchar_t));
    log_path[length] = L'\0';
}

void detail::install_fatal_handlers() {
    request = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    finished = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    if (request && finished) {
        HANDLE thread = CreateThread(nullptr, 256 * 1024, reporter, nullptr, STACK_SIZE_PARAM_IS_A_RESERVATION, &reporter_id);
        if (thread) {
            CloseHandle(thread);
        } else {
            CloseHandle(request);
            CloseHandle(finished);
            request = finished = nullptr;
        }
    }
    previous_filter = SetUnhandledExceptionFilter(on_unhandled);
    prepare_thread();
}

void prepare_thread() noexcept {
    ULONG size = reserved_stack;
    SetThreadStackGuarantee(&size);
    // Windows commits a stack as it grows, its guard page moving down ahead
    // of it, and raises the overflow with the guarantee still free. Where
    // the whole stack is committed up front (Wine does so), the only guard
    // page is the lowest one and the overflow comes with under a page left,
    // too little to dispatch it: a guard page of our own at the edge of the
    // reserve raises it there instead.
    ULONG_PTR low = 0, high = 0;
    if (!stack_limits(low, high)) return;
    auto* edge = reinterpret_cast<char*>(low) + reserved_stack;
    MEMORY_BASIC_INFORMATION region{};
    if (high - low <= 4 * reserved_stack || !VirtualQuery(edge, &region, sizeof region)) return;
    if (region.State != MEM_COMMIT || (region.Protect & (PAGE_GUARD | PAGE_NOACCESS))) return;
    DWORD old = 0;
    VirtualProtect(edge, 1, PAGE_READWRITE | PAGE_GUARD, &old);
}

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
    void* frames[max_frames];
    USHORT count = CaptureStackBackTrace(0, max_frames, frames, nullptr);
    std::wstring path(32768, L'\0');
    std::string text;
    // Past the thread's start Wine's walk gives a null frame and leftovers.
    USHORT used = 0;
    while (used < count && frames[used]) ++used;
    count = used;
    for (USHORT i = 0; i < count; ++i) {
        char line[64 + 1024];
        std::size_t length = 0;
        put_frame(line, length, sizeof line, reinterpret_cast<std::uintptr_t>(frames[i]), path.data(),
                  static_cast<DWORD>(path.size()));
        text.append(line, length);
        if (i + 1 < count) text += '\n';
    }
    return text;
}

}  // namespace platform::crash
