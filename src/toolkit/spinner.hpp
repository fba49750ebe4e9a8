// A small turning arc for work in progress. Drawing it asks for the next
// frame, so it turns only while it is on screen.
#pragma once

#include "engine/ports/gui_context.hpp"

namespace toolkit {

// Takes a square of `size` points at the cursor, like any item.
void spinner(const char* id, float size, ports::Context* repaint);

}  // namespace toolkit
