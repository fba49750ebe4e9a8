// The interface's own fonts, built into the program.
#include <algorithm>
#include <cstddef>

#include "engine/fonts/fonts.hpp"

namespace fonts::embedded {
// Declared without a length, so sizeof can't be used and each array comes with its own size
// constant.
extern const unsigned char open_sans_regular[];
extern const std::size_t open_sans_regular_size;
extern const unsigned char dejavu_sans_mono[];
extern const std::size_t dejavu_sans_mono_size;
}  // namespace fonts::embedded

namespace fonts {
namespace {

// Copies the built-in bytes into a shared vector; ui_definitions keeps the results in statics, so
// the copy is made once per face.
std::shared_ptr<const std::vector<unsigned char>> bytes_of(const unsigned char* data, std::size_t size) {
    return std::make_shared<const std::vector<unsigned char>>(data, data + size);
}

void put_first(std::vector<std::string>& family, const std::string& name) {
    // Removing the name first keeps it from appearing twice: {A, B} becomes {name, A, B}, and so
    // does {A, name, B}.
    family.erase(std::remove(family.begin(), family.end(), name), family.end());
    family.insert(family.begin(), name);
}

}  // namespace

ports::FontDefinitions ui_definitions() {
    // Made once; every call shares the same bytes.
    static const auto open_sans = bytes_of(embedded::open_sans_regular, embedded::open_sans_regular_size);
    static const auto mono = bytes_of(embedded::dejavu_sans_mono, embedded::dejavu_sans_mono_size);

    // Built anew on each call, so a caller may change its copy without affecting others; only the
    // constant font bytes are shared.
    auto definitions = ports::FontDefinitions::defaults();
    definitions.font_data[ui_font_name] = ports::FontData{open_sans};
    definitions.font_data[mono_font_name] = ports::FontData{mono};
    put_first(definitions.families[ports::proportional_family], ui_font_name);
    put_first(definitions.families[ports::monospace_family], mono_font_name);
    return definitions;
}

}  // namespace fonts
