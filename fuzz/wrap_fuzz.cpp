// The text-box wrap with a real font: no line is wider than the box unless
// it is one character, and no character other than a break is lost.
#include <cstdio>
#include <filesystem>
#include <string>

#include "base/text.hpp"
#include "engine/fonts/fonts.hpp"
#include "engine/overlay/overlay.hpp"
#include "support/fuzz_support.hpp"

namespace {

const Typeface* typeface = nullptr;

std::u32string without(std::u32string s, std::u32string_view dropped) {
    std::erase_if(s, [&](char32_t c) { return dropped.find(c) != std::u32string_view::npos; });
    return s;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // Open Sans has a kerning table, so the pair kerning is measured too.
    const char* path = std::getenv("TOLVANEK_FUZZ_FONT");
    auto loaded = fonts::load(path ? path : "/usr/share/fonts/truetype/open-sans/OpenSans-Regular.ttf");
    if (!loaded) fuzz::broken("the wrap needs a font", loaded.error());
    typeface = loaded.value();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::Bytes input(data, size);
    const std::uint8_t choice = input.byte();
    // Widths from 0 to 16 ems in steps of 1/8; the top bit typesets the text first.
    const float width_em = static_cast<float>(choice & 0x7F) / 8.0f;
    const std::string text = choice & 0x80 ? overlay::typeset(input.rest()) : std::string(input.rest());

    const auto lines = overlay::wrap(*typeface, text, width_em);
    fuzz::require(!lines.empty(), "a wrap gives at least one line");
    std::u32string kept;
    for (const auto& line : lines) {
        const std::u32string characters = text::to_utf32(line);
        const float width = typeface->measure_em(line);
        if (characters.size() > 1 && width > width_em) {
            char detail[96];
            std::snprintf(detail, sizeof detail, "width %.6f em in a box of %.6f em: ", width, width_em);
            fuzz::broken("no line is wider than the box unless it is one character", detail + line);
        }
        fuzz::require(characters.find(U'\n') == std::u32string::npos, "a line holds no line feed", line);
        kept += characters;
    }
    fuzz::require(without(kept, U" ") == without(text::to_utf32(text), U" \n"), "the wrap loses no character but breaks",
                  text);
    return 0;
}
