// Alone in its unit: SDL_syswm.h brings in the system's window headers (Xlib's
// macros among them).
#include "toolkit/system_window.hpp"

#include <SDL.h>
#include <SDL_syswm.h>

namespace toolkit {

void* system_window_handle([[maybe_unused]] SDL_Window* window) {
#if defined(SDL_VIDEO_DRIVER_WINDOWS)
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (SDL_GetWindowWMInfo(window, &info) == SDL_TRUE && info.subsystem == SDL_SYSWM_WINDOWS)
        return info.info.win.window;
#endif
    return nullptr;
}

}  // namespace toolkit
