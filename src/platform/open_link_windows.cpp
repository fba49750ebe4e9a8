/*
 * Checks the address, converts it to UTF-16 and gives it to the shell, which picks the default
 * browser; no child is kept to wait for.
 */
#include "platform/open_link.hpp"

#include "platform/windows.hpp"

#include <shellapi.h>

#include <string>

namespace platform {

ProcessSpec link_opener_command(const std::string& url) {
    ProcessSpec spec;
    spec.program = "explorer.exe";
    spec.args = {url};
    return spec;
}

Status<OsError> open_link(const std::string& url) {
    // ShellExecuteW would also start programs and open documents, so the scheme is checked before
    // the call.
    if (!url.starts_with("https://") && !url.starts_with("http://"))
        return Err(OsError::layer("not a web address: " + url));
    // This call only measures. Given an explicit length it counts no terminating null; c_str()
    // supplies that below.
    const int size = MultiByteToWideChar(CP_UTF8, 0, url.data(), static_cast<int>(url.size()), nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(size), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, url.data(), static_cast<int>(url.size()), wide.data(), size);
    // Values above 32 are success.
    const auto result = reinterpret_cast<INT_PTR>(ShellExecuteW(nullptr, L"open", wide.c_str(), nullptr, nullptr, SW_SHOWNORMAL));
    if (result <= 32) return Err(OsError::last());
    return Ok{};
}

}  // namespace platform
