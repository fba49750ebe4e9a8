// The Windows form of the child-process list in tests/preview/children.hpp.
#ifdef _WIN32
#include <windows.h>
#include <tlhelp32.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace preview_testing {

std::vector<int> child_pids() {
    std::vector<int> pids;
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snapshot == INVALID_HANDLE_VALUE) throw std::runtime_error("no process snapshot");
    PROCESSENTRY32W entry{};
    // Process32FirstW fails unless dwSize holds the structure's size.
    entry.dwSize = sizeof entry;
    for (BOOL more = Process32FirstW(snapshot, &entry); more; more = Process32NextW(snapshot, &entry)) {
        // Matches direct children only; a grandchild carries its own parent's id.
        if (entry.th32ParentProcessID == GetCurrentProcessId()) pids.push_back(static_cast<int>(entry.th32ProcessID));
    }
    CloseHandle(snapshot);
    return pids;
}

// Gives the full path of the process's executable in UTF-8, without arguments, or an empty string
// when the process cannot be opened or queried.
std::string command_line(int pid) {
    std::string text;
    HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, static_cast<DWORD>(pid));
    if (!process) return text;
    std::wstring name(32768, L'\0');
    // Goes in as the buffer's capacity and comes back as the path's length without the terminator.
    DWORD size = static_cast<DWORD>(name.size());
    if (QueryFullProcessImageNameW(process, 0, name.data(), &size)) {
        // Measures first. With an explicit length no terminator is counted, so 20 ASCII characters
        // give n = 20.
        int n = WideCharToMultiByte(CP_UTF8, 0, name.data(), static_cast<int>(size), nullptr, 0, nullptr, nullptr);
        text.resize(static_cast<std::size_t>(n));
        WideCharToMultiByte(CP_UTF8, 0, name.data(), static_cast<int>(size), text.data(), n, nullptr, nullptr);
    }
    CloseHandle(process);
    return text;
}

}  // namespace preview_testing
#endif
