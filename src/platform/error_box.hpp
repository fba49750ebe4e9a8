// A failure the user must see although the program has no console.
#pragma once

#include <string_view>

namespace platform {

// On Windows, shows the sentence in a message box and waits for OK, but only
// when standard error goes nowhere (a window program started from Explorer
// or a shortcut): with standard error redirected or attached, someone reads
// the sentence there, and a test run never meets a box no one can answer.
// Elsewhere it does nothing (the sentence on standard error is enough).
void show_error_box(std::string_view title, std::string_view sentence);

// Whether show_error_box would show a box now.
bool error_box_wanted();

}  // namespace platform
