// Closing a window the way a window manager's close button does. Apart from
// the tests, since Xlib's macros clash with GoogleTest's names.
#pragma once

#include <string>

// Sends WM_DELETE_WINDOW to the top-level window titled `title`; false when
// no such window was found.
bool send_close(const std::string& display, const std::string& title);
