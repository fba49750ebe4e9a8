// Drawing items of text overlays, in output pixels: what the video filter
// chain turns into one drawbox or drawtext filter each.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <variant>

namespace ffmpeg {

// Horizontal alignment of each line inside its box.
enum class TextAlign : std::uint8_t { Left = 0, Centre = 1, Right = 2 };

struct TextDraw {
    // The translucent background box.
    struct Box {
        std::int32_t x = 0;
        std::int32_t y = 0;
        std::uint32_t w = 0;
        std::uint32_t h = 0;
        bool operator==(const Box&) const = default;
    };
    // One line of text, aligned inside [x, x + w], its baseline at y.
    struct Text {
        std::string text;
        std::string font_path;  // as Typeface::ffmpeg_path gives it
        float x = 0.0f;
        float w = 0.0f;
        float y = 0.0f;
        std::uint32_t size = 0;    // font size in pixels
        std::uint32_t border = 0;  // outline width in pixels, 0 for none
        TextAlign align = TextAlign::Centre;
        std::array<std::uint8_t, 3> rgb{255, 255, 255};
        bool operator==(const Text&) const = default;
    };

    std::variant<Box, Text> item;
    bool operator==(const TextDraw&) const = default;
};

}  // namespace ffmpeg
