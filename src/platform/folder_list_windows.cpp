/*
 * Walks a folder with the Win32 find calls. Opening the search already delivers the first entry,
 * hence the do-while; an error further on drops the entries gathered so far.
 */
#include "platform/folder_list.hpp"

#include "platform/long_path_windows.hpp"
#include "platform/windows.hpp"

namespace platform {

Result<std::vector<FolderEntry>, OsError> list_folder(const std::filesystem::path& folder) {
    WIN32_FIND_DATAW data{};
    // Joined before the conversion, so that the wildcard counts toward the length limit.
    const std::wstring pattern = win32_path(folder / L"*");
    // FindExInfoBasic leaves out the 8.3 names, which nothing here reads; the large fetch asks for
    // more entries per query.
    HANDLE find = FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &data, FindExSearchNameMatch, nullptr,
                                   FIND_FIRST_EX_LARGE_FETCH);
    std::vector<FolderEntry> entries;
    if (find == INVALID_HANDLE_VALUE) {
        // A folder without entries (a drive's root has no "." to find).
        if (GetLastError() == ERROR_FILE_NOT_FOUND) return entries;
        return Err(OsError::last());
    }
    do {
        const std::wstring name = data.cFileName;
        // In a do-while, continue still evaluates the condition, so FindNextFileW moves the search
        // on.
        if (name == L"." || name == L"..") continue;
        // A link to a folder can carry the directory attribute as well; the reparse bit wins, so
        // such an entry has folder false.
        const bool link = (data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
        const bool is_folder = !link && (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
        entries.push_back({std::filesystem::path(name), is_folder, link});
    } while (FindNextFileW(find, &data));
    // Read before FindClose, which may overwrite it.
    const DWORD error = GetLastError();
    FindClose(find);
    if (error != ERROR_NO_MORE_FILES) return Err(OsError::from_code(static_cast<int>(error)));
    return entries;
}

}  // namespace platform
