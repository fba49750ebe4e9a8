#include "platform/thread_name.hpp"

#include <algorithm>
#include <cstring>
#include <windows.h>

namespace platform {

namespace {

thread_local char own_name[64];
thread_local std::size_t own_name_length = 0;

// SetThreadDescription exists from Windows 10 1607; look it up so that older
// systems still start.
using SetDescription = HRESULT(WINAPI*)(HANDLE, PCWSTR);

void set_system_name(std::string_view name) {
    static const auto set_description = reinterpret_cast<SetDescription>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "SetThreadDescription")));
    if (!set_description) return;
    int n = MultiByteToWideChar(CP_UTF8, 0, name.data(), static_cast<int>(name.size()), nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(std::max(n, 0)), L'\0');
    if (n > 0) MultiByteToWideChar(CP_UTF8, 0, name.data(), static_cast<int>(name.size()), wide.data(), n);
    set_description(GetCurrentThread(), wide.c_str());
}

}  // namespace

void set_current_thread_name(std::string_view name) {
    own_name_length = std::min(name.size(), sizeof own_name);
    std::memcpy(own_name, name.data(), own_name_length);
    set_system_name(name);
}

std::size_t current_thread_name(char* out, std::size_t size) noexcept {
    const char* name = own_name_length > 0 ? own_name : "unnamed";
    std::size_t length = own_name_length > 0 ? own_name_length : 7;
    length = std::min(length, size);
    std::memcpy(out, name, length);
    return length;
}

}  // namespace platform
