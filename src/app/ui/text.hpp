// Text from outside the program (file names, titles, log lines) as a row
// shows it: whole and on one line.
#pragma once

#include <string>
#include <string_view>

namespace app::ui {

// Line breaks, tabs and other control characters become visible escapes.
std::string one_line(std::string_view text);

}  // namespace app::ui
