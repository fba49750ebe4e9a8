// Reading back the number of a frame of the generated fnum clips: the left
// half's luma counts frames within the second (16 + 8 per frame), the right
// half's the seconds. Works on gray pixels and on RGBA (the R byte).
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/ports/gui_context.hpp"

namespace testing_support {

inline int frame_number(const std::vector<std::uint8_t>& pixels, std::uint32_t w, std::uint32_t h,
                        std::uint32_t bytes_per_pixel) {
    auto at = [&](std::uint32_t x, std::uint32_t y) {
        return double(pixels[(std::size_t(y) * w + x) * bytes_per_pixel]);
    };
    double left = at(w / 4, h / 2), right = at(3 * w / 4, h / 2);
    return int(25 * std::lround(right / 9.315) + std::lround(left / 9.315));
}

inline int frame_number(const ports::Image& image) { return frame_number(image.rgba, image.width, image.height, 4); }

}  // namespace testing_support
