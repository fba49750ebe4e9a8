#include "platform/error_box.hpp"

#include "platform/windows.hpp"

#include <string>

namespace platform {

namespace {

std::wstring wide(std::string_view text) {
    const int n = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring out(static_cast<std::size_t>(n > 0 ? n : 0), L'\0');
    if (n > 0) MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), n);
    return out;
}

}  // namespace

bool error_box_wanted() {
    // A window program gets no standard handles unless its parent passed
    // some (a console, a pipe, a file).
    HANDLE err = GetStdHandle(STD_ERROR_HANDLE);
    if (err == nullptr || err == INVALID_HANDLE_VALUE) return true;
    // A handle that is no longer a file (closed by the parent) counts as none.
    SetLastError(NO_ERROR);
    return GetFileType(err) == FILE_TYPE_UNKNOWN && GetLastError() != NO_ERROR;
}

void show_error_box(std::string_view title, std::string_view sentence) {
    if (!error_box_wanted()) return;
    MessageBoxW(nullptr, wide(sentence).c_str(), wide(title).c_str(), MB_OK | MB_ICONERROR | MB_SETFOREGROUND);
}

}  // namespace platform
