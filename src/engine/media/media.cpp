/*
 * Judges from a pixel format's name alone whether it holds more than 8 bits per component, by
 * splitting off the byte order and the trailing number.
 */
#include "engine/media/media.hpp"

#include <cstdint>
#include <limits>

#include "base/text.hpp"

namespace media {

bool is_deep_pix_fmt(std::string_view name) {
    if (name.size() > 1 && (name.ends_with("le") || name.ends_with("be"))) name.remove_suffix(2);
    // "yuv420p10le" has lost its "le" here and splits into "yuv420p" and "10"; plain "yuv420p" has
    // no trailing digits and is not deep.
    std::size_t digits_start = name.size();
    while (digits_start > 0 && name[digits_start - 1] >= '0' && name[digits_start - 1] <= '9') --digits_start;
    std::string_view base = name.substr(0, digits_start), digits = name.substr(digits_start);
    if (digits.empty() || base.empty()) return false;
    auto bits = text::parse_unsigned(digits);
    if (!bits || *bits > std::numeric_limits<std::uint32_t>::max()) return false;
    if (base.ends_with("p") || base.ends_with("gray") || base.ends_with("ya")) return *bits > 8;
    // These names count the bits of a whole pixel: 48 is three components of 16, 64 is four.
    if (base.ends_with("rgb") || base.ends_with("bgr") || base.ends_with("rgba") || base.ends_with("bgra"))
        return *bits == 48 || *bits == 64;
    return false;
}

}  // namespace media
