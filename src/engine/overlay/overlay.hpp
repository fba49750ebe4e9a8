// Text overlays: the boxes placed on the picture, their line wrapping (the
// same for the preview and the export), and their drawing items in the
// pixels of one output frame.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/ffmpeg/draw.hpp"
#include "engine/fonts/fonts.hpp"

namespace framing {
struct OutputFrame;
}

// The part of a selected text box under the pointer.
struct Grip {
    enum class Kind : std::uint8_t { Corner, Body, LeftSide, RightSide };
    Kind kind = Kind::Body;
    // Corner only: which corner is held.
    bool right = false;
    bool bottom = false;

    static constexpr Grip corner(bool right, bool bottom) { return {Kind::Corner, right, bottom}; }
    static constexpr Grip body() { return {Kind::Body, false, false}; }
    static constexpr Grip left_side() { return {Kind::LeftSide, false, false}; }
    static constexpr Grip right_side() { return {Kind::RightSide, false, false}; }
    bool operator==(const Grip&) const = default;
};

// Lines wrapped for one text, typeface and width.
struct Wrapped {
    std::string text;                    // the raw text they were made from
    const Typeface* typeface = nullptr;  // compared by address: typefaces are never freed
    float width_em = 0.0f;
    std::vector<std::string> lines;
};

// Filled while its box is only read. Not re-entrant; GUI thread only.
struct WrapCache {
    std::optional<Wrapped> wrapped;
};

// A text overlay. Position and width are fractions of the picture's width
// (x, w) and height (y); the font size is a fraction of the picture height.
struct TextBox {
    std::string text;
    const Typeface* typeface = nullptr;  // never null in a box made by new_at
    mutable WrapCache wrap;
    float x = 0.0f;
    float y = 0.0f;
    float w = 0.5f;
    float size = 0.06f;
    bool outline = true;
    bool background = false;
    ffmpeg::TextAlign align = ffmpeg::TextAlign::Centre;
    std::array<std::uint8_t, 3> rgb{255, 255, 255};

    // A new empty box centred on the point, kept inside the picture.
    static TextBox new_at(float x, float y, float aspect, const Typeface& typeface);

    // Keeps size, width and position within the picture.
    void clamp(float aspect);
    // The box after the pointer moved by (dx, dy) since the press on `grip`.
    TextBox dragged(Grip grip, float dx, float dy, float aspect) const;
    // Empty, or only white space.
    bool is_blank() const;

    // The wrapped lines of the typeset text (cached).
    std::vector<std::string> lines(float aspect) const;
    // Fraction of the picture height.
    float height(float aspect) const;
    // The drawing items of this box in one export's pixels; src_w and src_h
    // are the source's display size.
    std::vector<ffmpeg::TextDraw> draws(std::uint32_t src_w, std::uint32_t src_h, const framing::OutputFrame& frame) const;
};

namespace overlay {

// The typed text as it is drawn: tabs become spaces, other control
// characters go, straight double quotes become curly ones.
std::string typeset(std::string_view text);

// Greedy wrapping to a width in ems: line feeds always break, spaces are
// break points, a word wider than the width is cut between characters.
// Never empty: an empty text is one empty line.
std::vector<std::string> wrap(const Typeface& typeface, std::string_view text, float width_em);

// The items of every box, in list order.
std::vector<ffmpeg::TextDraw> draws(const std::vector<TextBox>& boxes, std::uint32_t src_w, std::uint32_t src_h,
                                    const framing::OutputFrame& frame);

}  // namespace overlay
