// What the application's frame function gets: this frame's input, the
// context handle for engine modules and workers, and the fonts.
#pragma once

#include <cstdint>
#include <string_view>

#include "engine/ports/gui_context.hpp"
#include "toolkit/font_atlas.hpp"
#include "toolkit/input.hpp"

struct ImFont;

namespace toolkit {

class Frame {
public:
    Frame(Input& input, ports::ContextHandle context, const FontAtlas& fonts, std::uint64_t number)
        : input_(input), context_(std::move(context)), fonts_(fonts), number_(number) {}

    Input& input() { return input_; }
    const Input& input() const { return input_; }
    const ports::ContextHandle& context() const { return context_; }
    // Valid for this frame only.
    ImFont* font(TextStyle style) const { return fonts_.style(style); }
    ImFont* font(std::string_view family) const { return fonts_.family(family); }
    // Counts from 1.
    std::uint64_t number() const { return number_; }

private:
    Input& input_;
    ports::ContextHandle context_;
    const FontAtlas& fonts_;
    std::uint64_t number_;
};

}  // namespace toolkit
