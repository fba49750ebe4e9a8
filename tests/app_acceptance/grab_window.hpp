// Screenshots of the program's window, apart from the tests since Xlib's
// macros clash with GoogleTest's names.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

struct WindowPicture {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgb;  // rows top to bottom, 3 bytes a pixel
};

// The pixels of the top-level window titled `title`; none when no such
// window was found or its picture could not be read.
std::optional<WindowPicture> window_picture(const std::string& display, const std::string& title);

// Saves the top-level window titled `title` as PNG; false when no such window
// was found or the picture could not be read or written.
bool grab_window(const std::string& display, const std::string& title, const std::string& png);
