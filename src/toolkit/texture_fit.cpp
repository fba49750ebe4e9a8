/*
 * Computes a size that fits within a side limit and resamples RGBA pictures. The functions don't
 * call each other: fit_size only works out numbers, and its result can serve as the target of
 * shrink. shrink writes into a new picture and leaves the source untouched.
 */
#include "toolkit/texture_fit.hpp"

#include <algorithm>
#include <cmath>

namespace toolkit {

Size fit_size(Size size, std::uint32_t max_side) {
    if (max_side == 0) return {0, 0};
    if (size.width <= max_side && size.height <= max_side) return size;
    // The tighter side scales both: 8000x2 with a limit of 1000 gives 0.125, so the height of 0.25
    // floors to 0 and is raised to 1.
    const double scale = std::min(double(max_side) / size.width, double(max_side) / size.height);
    auto side = [&](std::uint32_t v) {
        return std::clamp<std::uint32_t>(std::uint32_t(std::floor(v * scale)), 1, max_side);
    };
    return {side(size.width), side(size.height)};
}

ports::Image shrink(const ports::Image& image, Size size) {
    ports::Image out;
    out.width = size.width;
    out.height = size.height;
    out.rgba.assign(std::size_t(size.width) * size.height * 4, 0);
    if (size.width == 0 || size.height == 0 || image.width == 0 || image.height == 0) return out;
    const std::size_t sw = image.width, sh = image.height;
    for (std::size_t y = 0; y < size.height; ++y) {
        const std::size_t y0 = y * sh / size.height;
        // Five rows into two give spans 0-2 and 2-5, without gap or overlap. The max keeps a span
        // from being empty when the target is larger, so count is never 0.
        const std::size_t y1 = std::max(y0 + 1, (y + 1) * sh / size.height);
        for (std::size_t x = 0; x < size.width; ++x) {
            const std::size_t x0 = x * sw / size.width;
            const std::size_t x1 = std::max(x0 + 1, (x + 1) * sw / size.width);
            std::uint64_t r = 0, g = 0, b = 0, a = 0, plain[3] = {0, 0, 0};
            for (std::size_t sy = y0; sy < y1; ++sy)
                for (std::size_t sx = x0; sx < x1; ++sx) {
                    const std::uint8_t* p = &image.rgba[(sy * sw + sx) * 4];
                    r += std::uint64_t(p[0]) * p[3];
                    g += std::uint64_t(p[1]) * p[3];
                    b += std::uint64_t(p[2]) * p[3];
                    a += p[3];
                    plain[0] += p[0];
                    plain[1] += p[1];
                    plain[2] += p[2];
                }
            const std::uint64_t count = (y1 - y0) * (x1 - x0);
            std::uint8_t* q = &out.rgba[(y * size.width + x) * 4];
            if (a > 0) {
                // Opaque red beside a transparent pixel stays 255 red, with alpha (255 + 1) / 2 =
                // 128. Adding half the divisor rounds to nearest.
                q[0] = std::uint8_t((r + a / 2) / a);
                q[1] = std::uint8_t((g + a / 2) / a);
                q[2] = std::uint8_t((b + a / 2) / a);
            } else {  // wholly transparent: the colour does not show
                for (int c = 0; c < 3; ++c) q[c] = std::uint8_t((plain[c] + count / 2) / count);
            }
            q[3] = std::uint8_t((a + count / 2) / count);
        }
    }
    return out;
}

}  // namespace toolkit
