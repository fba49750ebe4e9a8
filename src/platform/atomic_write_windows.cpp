#include "platform/atomic_write.hpp"

#include "platform/long_path_windows.hpp"
#include "platform/windows.hpp"

#include <atomic>
#include <string>

namespace platform {

namespace {

bool write_all(HANDLE file, std::string_view bytes) {
    while (!bytes.empty()) {
        DWORD chunk = bytes.size() > 0x40000000 ? 0x40000000 : static_cast<DWORD>(bytes.size());
        DWORD written = 0;
        if (!WriteFile(file, bytes.data(), chunk, &written, nullptr)) return false;
        bytes.remove_prefix(written);
    }
    return true;
}

HANDLE open_file(const std::filesystem::path& path, DWORD disposition) {
    return CreateFileW(win32_path(path).c_str(), GENERIC_WRITE, 0, nullptr, disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
}

// A new file beside the target, of a name no other writer (another thread,
// another instance of the program) uses: the temporary path, this process's
// id and a counter.
HANDLE create_unique(const std::filesystem::path& temporary, std::filesystem::path& created) {
    static std::atomic<unsigned> counter{0};
    const std::wstring stem = temporary.native() + L"." + std::to_wstring(GetCurrentProcessId()) + L".";
    for (int attempt = 0; attempt < 100; ++attempt) {
        created = stem + std::to_wstring(counter.fetch_add(1));
        HANDLE file = open_file(created, CREATE_NEW);
        // A name taken: the leftover of a killed writer that had our id.
        if (file != INVALID_HANDLE_VALUE) return file;
        DWORD error = GetLastError();
        if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS) return INVALID_HANDLE_VALUE;
    }
    return INVALID_HANDLE_VALUE;
}

// Writes over the target in place, never leaving it shorter than a whole
// text: room for the new bytes is claimed first, a shorter text is padded
// with spaces (white space after the JSON value is allowed) and only cut to
// its length once it is on the disk.
WriteOutcome write_in_place(const std::filesystem::path& target, std::string_view bytes) {
    bool created = false;
    HANDLE file = open_file(target, OPEN_EXISTING);
    if (file == INVALID_HANDLE_VALUE && GetLastError() == ERROR_FILE_NOT_FOUND) {
        file = open_file(target, CREATE_NEW);
        created = true;
    }
    if (file == INVALID_HANDLE_VALUE) return WriteOutcome::Failed;
    auto fail = [&] {
        CloseHandle(file);
        if (created) DeleteFileW(win32_path(target).c_str());
        return WriteOutcome::Failed;
    };
    LARGE_INTEGER size{};
    if (!GetFileSizeEx(file, &size) || size.QuadPart < 0) return fail();
    const auto old_size = static_cast<std::size_t>(size.QuadPart);
    if (bytes.size() > old_size) {
        // Claims the clusters without moving the end of the file; refused when the disk is full.
        FILE_ALLOCATION_INFO allocation{};
        allocation.AllocationSize.QuadPart = static_cast<LONGLONG>(bytes.size());
        if (!SetFileInformationByHandle(file, FileAllocationInfo, &allocation, sizeof allocation)) return fail();
    }
    std::string padded(bytes);
    if (padded.size() < old_size) padded.resize(old_size, ' ');
    if (!write_all(file, padded) || !FlushFileBuffers(file)) return fail();
    if (old_size > bytes.size()) {
        LARGE_INTEGER end{};
        end.QuadPart = static_cast<LONGLONG>(bytes.size());
        // Left padded when this fails: it reads the same.
        if (SetFilePointerEx(file, end, nullptr, FILE_BEGIN)) SetEndOfFile(file);
    }
    CloseHandle(file);
    return WriteOutcome::WroteDirectly;
}

}  // namespace

WriteOutcome write_file_atomically(const std::filesystem::path& target, const std::filesystem::path& temporary,
                                   std::string_view bytes) noexcept {
    try {
        std::filesystem::path temp;
        HANDLE file = create_unique(temporary, temp);
        if (file == INVALID_HANDLE_VALUE) return write_in_place(target, bytes);
        bool ok = write_all(file, bytes) && FlushFileBuffers(file);
        ok = CloseHandle(file) && ok;
        if (ok && MoveFileExW(win32_path(temp).c_str(), win32_path(target).c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
            return WriteOutcome::Replaced;
        DeleteFileW(win32_path(temp).c_str());
        return WriteOutcome::Failed;
    } catch (...) {  // no memory for a name or the padded text
        return WriteOutcome::Failed;
    }
}

}  // namespace platform
