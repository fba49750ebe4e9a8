/*
 * Keeps both functions callable where no box exists: nothing is shown or wanted.
 */
#include "platform/error_box.hpp"

namespace platform {

void show_error_box(std::string_view, std::string_view) {}

bool error_box_wanted() { return false; }

}  // namespace platform
