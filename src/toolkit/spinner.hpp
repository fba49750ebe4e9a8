// A small turning arc for work in progress. It asks for no frames of its
// own: it turns on the repaints the work in progress already brings.
#pragma once

namespace toolkit {

// Takes a square of `size` points at the cursor, like any item.
void spinner(const char* id, float size);

}  // namespace toolkit
