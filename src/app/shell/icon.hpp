// The window icon: the built-in picture, padded to a square.
#pragma once

#include <cstddef>
#include <optional>

#include "engine/ports/gui_context.hpp"

namespace app::shell {

// The picture centred on a transparent square whose side is its longer side;
// the offsets are halves rounded down (123 x 96 lands at 0, 13).
ports::Image pad_to_square(const ports::Image& picture);

// Decodes a PNG to 8-bit RGBA; none when it does not decode.
std::optional<ports::Image> decode_png(const unsigned char* bytes, std::size_t size);

// The built-in icon, padded; none when it does not decode (the window then
// has no icon of its own).
std::optional<ports::Image> window_icon();

}  // namespace app::shell
