#include "platform/atomic_write.hpp"

#include <windows.h>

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

HANDLE open_truncated(const std::filesystem::path& path) {
    return CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
}

}  // namespace

WriteOutcome write_file_atomically(const std::filesystem::path& target, const std::filesystem::path& temporary,
                                   std::string_view bytes) noexcept {
    HANDLE file = open_truncated(temporary);
    if (file == INVALID_HANDLE_VALUE) {
        HANDLE direct = open_truncated(target);
        if (direct == INVALID_HANDLE_VALUE) return WriteOutcome::Failed;
        bool ok = write_all(direct, bytes);
        ok = CloseHandle(direct) && ok;
        return ok ? WriteOutcome::WroteDirectly : WriteOutcome::Failed;
    }
    bool ok = write_all(file, bytes) && FlushFileBuffers(file);
    ok = CloseHandle(file) && ok;
    if (ok && MoveFileExW(temporary.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        return WriteOutcome::Replaced;
    DeleteFileW(temporary.c_str());
    return WriteOutcome::Failed;
}

}  // namespace platform
