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

// Where a frame's address lies: the file mapped there and the address
// relative to that file's load address (what addr2line reads; the program is
// position-independent, so a bare address means nothing in another run).
struct FrameModule {
    char name[128];
    std::uintptr_t offset;
    bool found;
};
FrameModule frame_modules[64];

bool parse_hex(const char*& at, const char* end, std::uintptr_t& value) {
    value = 0;
    const char* start = at;
    for (; at < end; ++at) {
        char c = *at;
        unsigned digit;
        if (c >= '0' && c <= '9') digit = static_cast<unsigned>(c - '0');
        else if (c >= 'a' && c <= 'f') digit = static_cast<unsigned>(c - 'a' + 10);
        else break;
        value = value * 16 + digit;
    }
    return at > start;
}

// The fields of one /proc/self/maps line "start-end perms offset dev inode path".
bool parse_mapping(const char* line, const char* end, std::uintptr_t& start, std::uintptr_t& stop,
                   std::uintptr_t& offset, const char*& path) {
    const char* at = line;
    if (!parse_hex(at, end, start) || at == end || *at++ != '-' || !parse_hex(at, end, stop)) return false;
    // perms, then the offset, then dev and inode
    for (int field = 0; field < 4; ++field) {
        while (at < end && *at == ' ') ++at;
        if (field == 1) {
            if (!parse_hex(at, end, offset)) return false;
            continue;
        }
        while (at < end && *at != ' ') ++at;
    }
    while (at < end && *at == ' ') ++at;
    path = at;
    return true;
}

void copy_base_name(char* out, std::size_t size, const char* path, const char* end) {
    const char* name = path;
    for (const char* c = path; c < end; ++c)
        if (*c == '/') name = c + 1;
    std::size_t n = static_cast<std::size_t>(end - name);
    if (n >= size) n = size - 1;
    std::memcpy(out, name, n);
    out[n] = '\0';
}

// Reads /proc/self/maps now, with plain system calls into fixed buffers, so
// that modules loaded after start-up are known too. Frames it cannot place
// keep their bare address.
void find_modules(void* const* frames, int count) {
    for (int i = 0; i < count; ++i) frame_modules[i].found = false;
    int fd = ::open("/proc/self/maps", O_RDONLY | O_CLOEXEC);
    if (fd < 0) return;
    static char buffer[8192];
    static char base_path[512];  // the file of the last mapping at offset 0, and where it starts
    std::size_t base_length = 0;
    std::uintptr_t base_start = 0;
    std::size_t have = 0;
    bool skipping = false;  // inside a line longer than the buffer
    while (true) {
        ssize_t n = ::read(fd, buffer + have, sizeof buffer - have);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        have += static_cast<std::size_t>(n);
        const char* line = buffer;
        const char* end = buffer + have;
        while (true) {
            const char* newline = static_cast<const char*>(std::memchr(line, '\n', static_cast<std::size_t>(end - line)));
            if (!newline) break;
            std::uintptr_t start = 0, stop = 0, offset = 0;
            const char* path = nullptr;
            if (!skipping && parse_mapping(line, newline, start, stop, offset, path) && path < newline) {
                const std::size_t path_length = static_cast<std::size_t>(newline - path);
                if (offset == 0 && path_length < sizeof base_path) {
                    std::memcpy(base_path, path, path_length);
                    base_length = path_length;
                    base_start = start;
                }
                const bool same_file = path_length == base_length && std::memcmp(path, base_path, path_length) == 0;
                for (int i = 0; i < count; ++i) {
                    auto address = reinterpret_cast<std::uintptr_t>(frames[i]);
                    FrameModule& m = frame_modules[i];
                    if (m.found || address < start || address >= stop) continue;
                    copy_base_name(m.name, sizeof m.name, path, newline);
                    m.offset = same_file ? address - base_start : address - start + offset;
                    m.found = true;
                }
            }
            skipping = false;
            line = newline + 1;
        }
        if (line == buffer && have == sizeof buffer) {
            have = 0;  // a line too long to hold: drop it up to its end
            skipping = true;
            continue;
        }
        have = static_cast<std::size_t>(end - line);
        std::memmove(buffer, line, have);
    }
    ::close(fd);
}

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
        find_modules(frames, count);
        for (int i = 0; i < count; ++i) {
            b.put("  0x");
            b.put_number(reinterpret_cast<std::uintptr_t>(frames[i]), 16);
            if (frame_modules[i].found) {
                b.put(" ");
                b.put(frame_modules[i].name);
                b.put("+0x");
                b.put_number(frame_modules[i].offset, 16);
            }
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

void prepare_thread() noexcept {}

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
