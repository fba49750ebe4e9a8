#include "platform/atomic_write.hpp"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <string>

namespace platform {

namespace {

bool write_all_at(int fd, std::string_view bytes, off_t offset) {
    while (!bytes.empty()) {
        ssize_t n = ::pwrite(fd, bytes.data(), bytes.size(), offset);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
        offset += n;
    }
    return true;
}

int open_retrying(const char* path, int flags, mode_t mode = 0644) {
    int fd;
    do {
        fd = ::open(path, flags | O_CLOEXEC, mode);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

// A new file beside the target, of a name no other writer (another thread,
// another instance of the program) uses: the temporary path, this process's
// id and a counter.
int create_unique(const std::filesystem::path& temporary, std::filesystem::path& created) {
    static std::atomic<unsigned> counter{0};
    const std::string stem = temporary.native() + "." + std::to_string(::getpid()) + ".";
    for (int attempt = 0; attempt < 100; ++attempt) {
        created = stem + std::to_string(counter.fetch_add(1));
        int fd = open_retrying(created.c_str(), O_WRONLY | O_CREAT | O_EXCL);
        // A name taken: the leftover of a killed writer that had our id.
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    return -1;
}

// Writes over the target in place, never leaving it shorter than a whole
// text: room for the new bytes is claimed first, a shorter text is padded
// with spaces (white space after the JSON value is allowed) and only cut to
// its length once it is on the disk.
WriteOutcome write_in_place(const std::filesystem::path& target, std::string_view bytes) {
    bool created = false;
    int fd = open_retrying(target.c_str(), O_WRONLY);
    if (fd < 0 && errno == ENOENT) {
        fd = open_retrying(target.c_str(), O_WRONLY | O_CREAT | O_EXCL);
        created = true;
    }
    if (fd < 0) return WriteOutcome::Failed;
    auto fail = [&] {
        ::close(fd);
        if (created) ::unlink(target.c_str());
        return WriteOutcome::Failed;
    };
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return fail();
    const auto old_size = static_cast<std::size_t>(st.st_size);
    // A file system that cannot reserve space leaves no safe way to grow the file.
    if (bytes.size() > old_size && ::fallocate(fd, FALLOC_FL_KEEP_SIZE, 0, static_cast<off_t>(bytes.size())) != 0)
        return fail();
    std::string padded(bytes);
    if (padded.size() < old_size) padded.resize(old_size, ' ');
    if (!write_all_at(fd, padded, 0) || ::fsync(fd) != 0) return fail();
    if (old_size > bytes.size()) (void)::ftruncate(fd, static_cast<off_t>(bytes.size()));  // padded, it reads the same
    ::close(fd);
    return WriteOutcome::WroteDirectly;
}

}  // namespace

WriteOutcome write_file_atomically(const std::filesystem::path& target, const std::filesystem::path& temporary,
                                   std::string_view bytes) noexcept {
    try {
        std::filesystem::path temp;
        int fd = create_unique(temporary, temp);
        if (fd < 0) return write_in_place(target, bytes);
        bool ok = write_all_at(fd, bytes, 0) && ::fsync(fd) == 0;
        ok = ::close(fd) == 0 && ok;
        if (ok && ::rename(temp.c_str(), target.c_str()) == 0) return WriteOutcome::Replaced;
        ::unlink(temp.c_str());
        return WriteOutcome::Failed;
    } catch (...) {  // no memory for a name or the padded text
        return WriteOutcome::Failed;
    }
}

}  // namespace platform
