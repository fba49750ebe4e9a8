/*
 * Makes the window icon from a PNG built into the program: it is decoded to RGBA, then centred on
 * a transparent square. Pixels take four bytes and rows follow each other without gaps, which the
 * size checks and offsets rely on.
 */
#include "app/shell/icon.hpp"

#include <algorithm>
#include <climits>
#include <cstring>

#include <stb/stb_image.h>

namespace app::embedded {
extern const unsigned char icon_png[];
extern const std::size_t icon_png_size;
}  // namespace app::embedded

namespace app::shell {

ports::Image pad_to_square(const ports::Image& picture) {
    std::uint32_t side = std::max(picture.width, picture.height);
    ports::Image square;
    square.width = side;
    square.height = side;
    // Zero alpha leaves the uncovered border transparent.
    square.rgba.assign(std::size_t{side} * side * 4, 0);
    // A buffer that does not fit its stated size would be overrun by the copy, so the square stays
    // blank.
    if (picture.rgba.size() != std::size_t{picture.width} * picture.height * 4) return square;
    std::uint32_t x = (side - picture.width) / 2;
    std::uint32_t y = (side - picture.height) / 2;
    // Copied by row because the two widths can differ. For 123 x 96 the first row lands 13 rows
    // down, at byte 13 * 123 * 4 = 6396.
    for (std::uint32_t row = 0; row < picture.height; ++row)
        std::memcpy(&square.rgba[(std::size_t{y + row} * side + x) * 4], &picture.rgba[std::size_t{row} * picture.width * 4],
                    std::size_t{picture.width} * 4);
    return square;
}

std::optional<ports::Image> decode_png(const unsigned char* bytes, std::size_t size) {
    // stb_image takes the length as an int.
    if (size > INT_MAX) return std::nullopt;
    int w = 0, h = 0, channels = 0;
    // The final 4 forces RGBA whatever the file holds.
    unsigned char* pixels = stbi_load_from_memory(bytes, static_cast<int>(size), &w, &h, &channels, 4);
    if (!pixels) return std::nullopt;
    ports::Image image;
    image.width = static_cast<std::uint32_t>(w);
    image.height = static_cast<std::uint32_t>(h);
    image.rgba.assign(pixels, pixels + std::size_t{image.width} * image.height * 4);
    stbi_image_free(pixels);
    return image;
}

std::optional<ports::Image> window_icon() {
    auto picture = decode_png(embedded::icon_png, embedded::icon_png_size);
    if (!picture) return std::nullopt;
    return pad_to_square(*picture);
}

}  // namespace app::shell
