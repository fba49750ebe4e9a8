// Screenshots of the program's window, apart from the tests since Xlib's
// macros clash with GoogleTest's names.
#pragma once

#include <string>

// Saves the top-level window titled `title` as PNG; false when no such window
// was found or the picture could not be read or written.
bool grab_window(const std::string& display, const std::string& title, const std::string& png);
