#include "platform/long_path_windows.hpp"

namespace platform {

namespace {

// CreateDirectoryW's limit, the lowest of the classic ones (MAX_PATH less
// room for an 8.3 file name).
constexpr std::size_t classic_limit = 248;

bool is_separator(wchar_t c) { return c == L'\\' || c == L'/'; }

}  // namespace

std::wstring win32_path(const std::filesystem::path& path) {
    const std::wstring& text = path.native();
    if (text.size() < classic_limit) return text;
    if (text.size() >= 4 && is_separator(text[0]) && is_separator(text[1]) && (text[2] == L'?' || text[2] == L'.') &&
        is_separator(text[3]))
        return text;
    const bool drive = text.size() >= 3 && text[1] == L':' && is_separator(text[2]);
    const bool share = is_separator(text[0]) && is_separator(text[1]);
    if (!drive && !share) return text;
    if (drive) return L"\\\\?\\" + path.lexically_normal().make_preferred().native();
    // The server and share as given: only what follows them is cleaned.
    std::filesystem::path rest(text.substr(2));
    return L"\\\\?\\UNC\\" + rest.lexically_normal().make_preferred().native();
}

}  // namespace platform
