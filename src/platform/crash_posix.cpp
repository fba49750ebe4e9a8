#include "platform/crash.hpp"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <execinfo.h>
#include <fcntl.h>
#include <unistd.h>

#include "platform/process.hpp"
#include "platform/thread_name.hpp"

namespace platform::crash {

namespace {

// Computed at start-up: a signal handler may not allocate.
char log_path[4096];

constexpr int fatal_signals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT};

// A fixed buffer an entry is put together in, with async-signal-safe steps only.
struct Buffer {
    char bytes[16384];
    std::size_t length = 0;
    void put(const char* s, std::size_t n) {
        if (n > sizeof bytes - length) n = sizeof bytes - length;
        std::memcpy(bytes + length, s, n);
        length += n;
    }
    void put(const char* s) { put(s, std::strlen(s)); }
    void put_number(std::uint64_t value, unsigned base = 10) {
        char digits[24];
        std::size_t n = 0;
        do {
            digits[n++] = "0123456789abcdef"[value % base];
            value /= base;
        } while (value > 0);
        while (n > 0) put(&digits[--n], 1);
    }
};

Buffer signal_entry;

const char* signal_name(int sig) {
    switch (sig) {
        case SIGSEGV: return "SIGSEGV";
        case SIGBUS: return "SIGBUS";
        case SIGILL: return "SIGILL";
        case SIGFPE: return "SIGFPE";
        case SIGABRT: return "SIGABRT";
        default: return "signal";
    }
}

void on_fatal_signal(int sig) {
    int saved_errno = errno;
    // Children first: whatever happens while the entry is written, no ffmpeg
    // goes on without us.
    kill_all_children();
    if (!(sig == SIGABRT && detail::terminate_logged())) {
        Buffer& b = signal_entry;
        b.length = 0;
        struct timespec now {};
        clock_gettime(CLOCK_REALTIME, &now);
        std::uint64_t secs = now.tv_sec < 0 ? 0 : static_cast<std::uint64_t>(now.tv_sec);
        char time[64];
        b.put("---- ");
        b.put(time, format_utc(secs, time, sizeof time));
        b.put(" (unix ");
        b.put_number(secs);
        b.put("), ");
        std::string_view program = detail::program();
        b.put(program.data(), program.size());
        b.put(", thread '");
        char name[64];
        b.put(name, current_thread_name(name, sizeof name));
        b.put("'\nfatal signal ");
        b.put_number(static_cast<std::uint64_t>(sig));
        b.put(" (");
        b.put(signal_name(sig));
        b.put(")\n");
        // backtrace() was called once at start-up, so the unwinder is loaded
        // and it does not allocate here.
        void* frames[64];
        int count = ::backtrace(frames, 64);
        for (int i = 0; i < count; ++i) {
            b.put("  0x");
            b.put_number(reinterpret_cast<std::uintptr_t>(frames[i]), 16);
            b.put("\n");
        }
        b.put("\n");
        append(b.bytes, b.length);
    }
    errno = saved_errno;
    // SA_RESETHAND put the default action back: raising again ends the
    // program the way it would have ended without us.
    ::raise(sig);
}

}  // namespace

void detail::set_log_path(const std::filesystem::path& path) {
    const std::string& text = path.native();
    // A path too long to keep is no log at all rather than another file.
    std::size_t length = text.size() < sizeof log_path ? text.size() : 0;
    std::memcpy(log_path, text.data(), length);
    log_path[length] = '\0';
}

void detail::install_fatal_handlers() {
    void* warm[4];
    (void)::backtrace(warm, 4);
    // A stack of its own, so a stack overflow can still be reported.
    static char alternate_stack[64 * 1024];
    stack_t stack{};
    stack.ss_sp = alternate_stack;
    stack.ss_size = sizeof alternate_stack;
    ::sigaltstack(&stack, nullptr);
    for (int sig : fatal_signals) {
        struct sigaction action {};
        action.sa_handler = on_fatal_signal;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESETHAND | SA_ONSTACK | SA_NODEFER;
        ::sigaction(sig, &action, nullptr);
    }
}

void append(const char* bytes, std::size_t length) noexcept {
    if (log_path[0] == '\0') return;
    int fd = ::open(log_path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd < 0) return;
    ssize_t written = ::write(fd, bytes, length);
    (void)written;
    ::close(fd);
}

std::string backtrace_text() {
    void* frames[64];
    int count = ::backtrace(frames, 64);
    std::string text;
    char** symbols = ::backtrace_symbols(frames, count);
    for (int i = 0; i < count; ++i) {
        text += "  ";
        text += symbols ? symbols[i] : "?";
        if (i + 1 < count) text += '\n';
    }
    std::free(symbols);
    return text;
}

}  // namespace platform::crash
