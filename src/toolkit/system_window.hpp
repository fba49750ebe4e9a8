// The system's own handle of an SDL window, for the platform services that
// register on it. Internal to the toolkit.
#pragma once

struct SDL_Window;

namespace toolkit {

// The HWND on Windows; null elsewhere, where no service needs it.
void* system_window_handle(SDL_Window* window);

}  // namespace toolkit
