// How large the interface is drawn on the monitor a window is on.
#pragma once

namespace platform {

// The monitor's scale: its DPI over 96 on Windows, for the window whose
// system handle (HWND) is `window`, or the primary monitor's when null.
// Elsewhere 1, unless TOLVANEK_UI_SCALE holds a number (to try other scales
// on a plain X server). Not clamped; 0 when nothing could be read.
float display_scale(void* window);

}  // namespace platform
