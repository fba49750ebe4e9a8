#include "platform/process.hpp"

#include <fmt/format.h>

#include "base/text.hpp"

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

std::filesystem::path path_from_utf8(std::string_view text) {
#ifdef _WIN32
    auto valid = text::decode_lossy(text);
    return std::filesystem::path(std::u8string(valid.begin(), valid.end()));
#else
    return std::filesystem::path(std::string(text));
#endif
}

std::string path_to_utf8(const std::filesystem::path& path) {
#ifdef _WIN32
    // By hand: a lone surrogate becomes U+FFFD instead of an exception.
    const std::wstring& wide = path.native();
    std::string out;
    for (std::size_t i = 0; i < wide.size(); ++i) {
        char32_t c = static_cast<char16_t>(wide[i]);
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < wide.size() && wide[i + 1] >= 0xDC00 && wide[i + 1] <= 0xDFFF) {
            c = 0x10000 + ((c - 0xD800) << 10) + (static_cast<char16_t>(wide[i + 1]) - 0xDC00);
            ++i;
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            c = 0xFFFD;
        }
        text::append_code_point(out, c);
    }
    return out;
#else
    return path.string();
#endif
}

void kill_and_wait(Child& child) {
    if (!child.valid()) return;
    (void)child.kill();
    (void)child.wait();
}

}  // namespace platform
