/*
 * Reads a regular file into memory through one loop shared by both public functions, which differ
 * only in whether a file over the limit is an error or is cut there. The path is opened first and
 * the checks are made on the open descriptor, so the file checked is the file read even if the
 * path is replaced meanwhile. The descriptor closes itself on every return.
 */
#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/read_file.hpp"

namespace platform {

namespace {

// Takes errno as it stands, so nothing that may change it can come between the failed call and
// this one.
ReadFileError system_error() { return {ReadFileError::Kind::System, OsError::from_code(errno), 0}; }

class Descriptor {
public:
    explicit Descriptor(int fd) : fd_(fd) {}
    ~Descriptor() {
        if (fd_ >= 0) ::close(fd_);
    }
    // A copy would close the same number twice, and the second close could hit a file opened
    // since.
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return fd_; }

private:
    int fd_;
};

// Reads up to `limit` bytes; `whole` refuses a file with more than that.
Result<std::vector<unsigned char>, ReadFileError> read_regular(const std::filesystem::path& path,
                                                              std::uint64_t limit, bool whole) {
    // O_NONBLOCK: opening a FIFO for reading would otherwise wait for a writer.
    Descriptor file(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    if (file.get() < 0) return Err(system_error());
    struct stat st {};
    if (::fstat(file.get(), &st) != 0) return Err(system_error());
    if (!S_ISREG(st.st_mode)) return Err(ReadFileError{ReadFileError::Kind::NotAFile, {}, 0});
    const auto size = static_cast<std::uint64_t>(st.st_size);
    if (whole && size > limit) return Err(ReadFileError{ReadFileError::Kind::TooLarge, {}, limit});

    std::vector<unsigned char> bytes;
    // The size only guides the reservation. A file that reports 0, as those in /proc do, is still
    // read to its end by the loop.
    bytes.reserve(static_cast<std::size_t>(std::min(size, limit)));
    unsigned char buffer[65536];
    // One byte past the cap tells a file that grew since fstat.
    const std::uint64_t wanted = whole ? limit + 1 : limit;
    while (bytes.size() < wanted) {
        // With a cap of 100000, `wanted` is 100001: a full read of 65536 bytes is followed by an
        // ask for 34465.
        const std::size_t ask = static_cast<std::size_t>(std::min<std::uint64_t>(sizeof buffer, wanted - bytes.size()));
        const ssize_t n = ::read(file.get(), buffer, ask);
        if (n < 0) {
            // A signal came before any byte was read: nothing is lost by asking again.
            if (errno == EINTR) continue;
            return Err(system_error());
        }
        if (n == 0) break;
        bytes.insert(bytes.end(), buffer, buffer + n);
    }
    if (whole && bytes.size() > limit) return Err(ReadFileError{ReadFileError::Kind::TooLarge, {}, limit});
    return bytes;
}

}  // namespace

Result<std::vector<unsigned char>, ReadFileError> read_whole_file(const std::filesystem::path& path,
                                                                 std::uint64_t max_bytes) {
    return read_regular(path, max_bytes, true);
}

Result<std::vector<unsigned char>, ReadFileError> read_file_start(const std::filesystem::path& path,
                                                                 std::size_t max_bytes) {
    return read_regular(path, max_bytes, false);
}

}  // namespace platform
