// Screenshots of the program's window, apart from the tests since Xlib's
// macros clash with GoogleTest's names.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Saves the top-level window titled `title` as PNG; false when no such window
// was found or the picture could not be read or written.
bool grab_window(const std::string& display, const std::string& title, const std::string& png);

// The pixels of the top-level window titled `title`, RGB rows top first;
// empty when no such window is shown.
struct WindowPixels {
    int width = 0, height = 0;
    std::vector<std::uint8_t> rgb;
    bool empty() const { return rgb.empty(); }
};
WindowPixels window_pixels(const std::string& display, const std::string& title);
