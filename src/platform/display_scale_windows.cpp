/*
 * Divides a DPI by 96 to get the scale. The sources are tried in turn while the DPI is still 0:
 * the window's, the system's, then that of the screen's device context.
 */
#include "platform/display_scale.hpp"

#include "platform/windows.hpp"

namespace platform {

float display_scale(void* window) {
    // Windows 10 1607 and later; looked up so that older systems still start.
    using ForWindow = UINT(WINAPI*)(HWND);
    using ForSystem = UINT(WINAPI*)();
    // Static, so the lookups run only on the first call.
    static const HMODULE user32 = GetModuleHandleW(L"user32.dll");
    static const auto for_window =
        user32 ? reinterpret_cast<ForWindow>(reinterpret_cast<void*>(GetProcAddress(user32, "GetDpiForWindow")))
               : nullptr;
    static const auto for_system =
        user32 ? reinterpret_cast<ForSystem>(reinterpret_cast<void*>(GetProcAddress(user32, "GetDpiForSystem")))
               : nullptr;
    UINT dpi = 0;
    if (window && for_window) dpi = for_window(static_cast<HWND>(window));
    if (dpi == 0 && for_system) dpi = for_system();
    if (dpi == 0) {
        HDC screen = GetDC(nullptr);
        if (screen) {
            dpi = UINT(GetDeviceCaps(screen, LOGPIXELSX));
            ReleaseDC(nullptr, screen);
        }
    }
    // 144 DPI gives 1.5; 0 tells the caller that no source answered.
    return dpi > 0 ? float(dpi) / 96.0f : 0.0f;
}

}  // namespace platform
