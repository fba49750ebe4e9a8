/*
 * Holds the parts of child handling that make no system calls of their own: exit texts, loops over
 * Pipe::read, moves and the kill-then-wait helper. A handle of -1 means none, and moving from a
 * Pipe or Child leaves it with that value.
 */
#include "platform/process.hpp"

#include <fmt/format.h>

namespace platform {

std::string ExitStatus::text() const {
    if (!exited) return fmt::format("terminated by signal {}", signal);
    // Windows crash codes have the top bit set and are negative as an int; the cast restores them,
    // so -1073741819 prints as 0xc0000005.
    if (code < 0) return fmt::format("exit code: 0x{:x}", static_cast<std::uint32_t>(code));
    return fmt::format("exit code: {}", code);
}

std::string ExitStatus::ended_text() const {
    if (!exited) return text();
    return fmt::format("exited with {}", text());
}

Pipe& Pipe::operator=(Pipe&& other) noexcept {
    // Without this check a self-move would close the handle it is meant to keep.
    if (this != &other) {
        close();
        handle_ = std::exchange(other.handle_, -1);
    }
    return *this;
}

std::size_t Pipe::read_full(char* buffer, std::size_t size) {
    std::size_t total = 0;
    // One read may deliver less than asked. A short total means end of file or an error, and the
    // caller cannot tell which.
    while (total < size) {
        std::ptrdiff_t n = read(buffer + total, size - total);
        if (n <= 0) break;
        total += static_cast<std::size_t>(n);
    }
    return total;
}

PipeBytes Pipe::read_all(std::size_t limit) {
    PipeBytes out;
    char buffer[64 * 1024];
    while (true) {
        std::ptrdiff_t n = read(buffer, sizeof buffer);
        if (n == 0) break;
        if (n < 0) {
            out.failed = true;
            break;
        }
        auto count = static_cast<std::size_t>(n);
        // The bytes held never exceed the limit, so the subtraction cannot wrap. With a limit of
        // 10 and 8 held, a chunk of 2 still fits, while one of 5 adds 2 and sets over_limit.
        if (count > limit - out.bytes.size()) {
            out.bytes.append(buffer, limit - out.bytes.size());
            out.over_limit = true;
            break;
        }
        out.bytes.append(buffer, count);
    }
    return out;
}

// Moving from an optional leaves it engaged, so ended_ is exchanged for nullopt; otherwise the old
// object would still hold a status.
Child::Child(Child&& other) noexcept
    : id_(std::exchange(other.id_, -1)),
      handle_(std::exchange(other.handle_, -1)),
      job_(std::exchange(other.job_, -1)),
      ended_(std::exchange(other.ended_, std::nullopt)),
      stdin_(std::move(other.stdin_)),
      stdout_(std::move(other.stdout_)),
      stderr_(std::move(other.stderr_)) {}

// The kill comes first, or the wait would last as long as the child runs.
void kill_and_wait(Child& child) {
    if (!child.valid()) return;
    (void)child.kill();
    (void)child.wait();
}

}  // namespace platform
