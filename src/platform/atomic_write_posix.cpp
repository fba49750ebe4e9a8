#include "platform/atomic_write.hpp"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace platform {

namespace {

bool write_all(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

int open_truncated(const std::filesystem::path& path) {
    int fd;
    do {
        fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

}  // namespace

WriteOutcome write_file_atomically(const std::filesystem::path& target, const std::filesystem::path& temporary,
                                   std::string_view bytes) noexcept {
    int fd = open_truncated(temporary);
    if (fd < 0) {
        int direct = open_truncated(target);
        if (direct < 0) return WriteOutcome::Failed;
        bool ok = write_all(direct, bytes);
        ok = ::close(direct) == 0 && ok;
        return ok ? WriteOutcome::WroteDirectly : WriteOutcome::Failed;
    }
    bool ok = write_all(fd, bytes) && ::fsync(fd) == 0;
    ok = ::close(fd) == 0 && ok;
    if (ok && ::rename(temporary.c_str(), target.c_str()) == 0) return WriteOutcome::Replaced;
    ::unlink(temporary.c_str());
    return WriteOutcome::Failed;
}

}  // namespace platform
