#include "platform/process.hpp"

#include <fmt/format.h>

namespace platform {

std::string OsError::text() const {
    if (code == 0) return message;
    return fmt::format("{} (os error {})", message, code);
}

std::string ExitStatus::text() const {
    if (!exited) return fmt::format("terminated by signal {}", signal);
    if (code < 0) return fmt::format("exit code: 0x{:x}", static_cast<std::uint32_t>(code));
    return fmt::format("exit code: {}", code);
}

Pipe& Pipe::operator=(Pipe&& other) noexcept {
    if (this != &other) {
        close();
        handle_ = std::exchange(other.handle_, -1);
    }
    return *this;
}

std::size_t Pipe::read_full(char* buffer, std::size_t size) {
    std::size_t total = 0;
    while (total < size) {
        std::ptrdiff_t n = read(buffer + total, size - total);
        if (n <= 0) break;
        total += static_cast<std::size_t>(n);
    }
    return total;
}

Child::Child(Child&& other) noexcept
    : id_(std::exchange(other.id_, -1)),
      handle_(std::exchange(other.handle_, -1)),
      ended_(std::exchange(other.ended_, std::nullopt)),
      stdin_(std::move(other.stdin_)),
      stdout_(std::move(other.stdout_)),
      stderr_(std::move(other.stderr_)) {}

void kill_and_wait(Child& child) {
    if (!child.valid()) return;
    (void)child.kill();
    (void)child.wait();
}

}  // namespace platform
