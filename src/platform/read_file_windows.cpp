#include <algorithm>

#include "platform/long_path_windows.hpp"
#include "platform/read_file.hpp"
#include "platform/windows.hpp"

namespace platform {

namespace {

ReadFileError system_error() { return {ReadFileError::Kind::System, OsError::last(), 0}; }

class Handle {
public:
    explicit Handle(HANDLE h) : h_(h) {}
    ~Handle() {
        if (h_ != INVALID_HANDLE_VALUE) CloseHandle(h_);
    }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    HANDLE get() const { return h_; }

private:
    HANDLE h_;
};

// Reads up to `limit` bytes; `whole` refuses a file with more than that.
Result<std::vector<unsigned char>, ReadFileError> read_regular(const std::filesystem::path& path,
                                                              std::uint64_t limit, bool whole) {
    // By the wide path: the narrow one would go through the code page.
    Handle file(CreateFileW(win32_path(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                            nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (file.get() == INVALID_HANDLE_VALUE) return Err(system_error());
    // Pipes, consoles and devices (CON, NUL, COM1) are no files to read whole.
    if (GetFileType(file.get()) != FILE_TYPE_DISK) return Err(ReadFileError{ReadFileError::Kind::NotAFile, {}, 0});
    LARGE_INTEGER size{};
    if (!GetFileSizeEx(file.get(), &size)) return Err(system_error());
    const auto bytes_on_disk = static_cast<std::uint64_t>(size.QuadPart);
    if (whole && bytes_on_disk > limit) return Err(ReadFileError{ReadFileError::Kind::TooLarge, {}, limit});

    std::vector<unsigned char> bytes;
    bytes.reserve(static_cast<std::size_t>(std::min(bytes_on_disk, limit)));
    unsigned char buffer[65536];
    // One byte past the cap tells a file that grew since the size was asked.
    const std::uint64_t wanted = whole ? limit + 1 : limit;
    while (bytes.size() < wanted) {
        const DWORD ask = static_cast<DWORD>(std::min<std::uint64_t>(sizeof buffer, wanted - bytes.size()));
        DWORD n = 0;
        if (!ReadFile(file.get(), buffer, ask, &n, nullptr)) return Err(system_error());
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
