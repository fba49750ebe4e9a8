// Pictures larger than the graphics driver takes are shrunk to fit, so a
// texture never claims a size the driver refused.
#pragma once

#include <cstdint>

#include "engine/ports/gui_context.hpp"

namespace toolkit {

// The size scaled down, aspect kept, so that neither side exceeds
// `max_side`; unchanged when it fits. Sides stay at least 1.
struct Size {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    friend bool operator==(const Size&, const Size&) = default;
};
Size fit_size(Size size, std::uint32_t max_side);

// The picture shrunk to `size` by averaging the source pixels each target
// pixel covers, weighted by their alpha (the bytes are unmultiplied). The
// source must hold width * height * 4 bytes.
ports::Image shrink(const ports::Image& image, Size size);

}  // namespace toolkit
