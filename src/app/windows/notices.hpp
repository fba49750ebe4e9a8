// The open-source notices built into the program (licenses.json): every
// component of every build target with its licence and the full texts.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/result.hpp"

namespace licenses {

enum class Kind : std::uint8_t { Toolchain = 0, Font = 1, Library = 2 };

struct TextRef {
    std::string file;
    std::uint64_t text = 0;
};

struct Component {
    Kind kind = Kind::Library;
    std::string name;
    std::string version;  // empty when it has none
    std::string license;  // SPDX expression
    std::vector<std::string> targets;
    std::optional<std::string> note;
    std::vector<TextRef> texts;
};

struct Notices {
    std::vector<Component> components;
    std::vector<std::string> texts;

    // The components whose targets hold the word; all without one.
    std::vector<const Component*> in_build(std::optional<std::string_view> target) const;
};

// Reads a notices document strictly (a key given twice is refused).
Result<Notices, std::string> read_notices(std::string_view bytes);

// The built-in document.
std::string_view document();
// Parsed once, on first use, for the life of the process. A built-in
// document that does not read stops the program.
const Notices& notices();

// (licence, count) over the components, largest count first, then by text.
std::vector<std::pair<std::string, std::size_t>> summary(const std::vector<const Component*>& components);
// Trimmed, lower-cased filter: empty shows all, else a part of the
// lower-cased name or licence.
bool shown(const Component& component, std::string_view filter);
std::string header(const Component& component);
std::string_view kind_heading(Kind kind);

}  // namespace licenses
