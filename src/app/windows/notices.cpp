/*
 * Reads the built-in licence document and answers questions about its components. notices passes
 * the bytes from document to read_notices, whose strict readers build the tree from the outside
 * in, and keeps the result for later calls. The other functions work on components already read:
 * in_build selects by target, summary counts licences, shown filters, and header and kind_heading
 * make display text.
 */
#include "app/windows/notices.hpp"

#include <algorithm>
#include <mutex>
#include <stdexcept>

#include <fmt/format.h>

#include "base/json_reader.hpp"
#include "base/text.hpp"

namespace app::embedded {
extern const unsigned char licenses_json[];
extern const std::size_t licenses_json_size;
}  // namespace app::embedded

namespace licenses {

namespace {

// The words are matched exactly, capitals included. No return follows fail_value, so this relies
// on that call not coming back.
Kind read_kind(const json_reader::Value& v) {
    const std::string word = v.get<std::string>();
    if (word == "toolchain") return Kind::Toolchain;
    if (word == "font") return Kind::Font;
    if (word == "library") return Kind::Library;
    v.fail_value("one of `toolchain`, `font`, `library`");
}

TextRef read_ref(const json_reader::Value& v) {
    auto o = v.object("struct TextRef");
    TextRef r;
    r.file = o.required<std::string>("file");
    r.text = o.required<std::uint64_t>("text");
    return r;
}

Component read_component(const json_reader::Value& v) {
    auto o = v.object("struct Component");
    Component c;
    c.kind = o.required("kind", read_kind);
    c.name = o.required<std::string>("name");
    c.version = o.required<std::string>("version");
    c.license = o.required<std::string>("license");
    c.targets = o.required<std::vector<std::string>>("targets");
    c.note = o.optional<std::string>("note");
    c.texts = o.required("texts", [](const json_reader::Value& a) { return a.array_of(read_ref); });
    return c;
}

Notices read_document(const json_reader::Value& v) {
    auto o = v.object("struct Notices");
    (void)o.required<std::string>("lock");
    Notices n;
    n.components = o.required("components", [](const json_reader::Value& a) { return a.array_of(read_component); });
    n.texts = o.required<std::vector<std::string>>("texts");
    return n;
}

}  // namespace

// The pointers lead into `components`, so they hold only while this Notices lives and its list is
// unchanged.
std::vector<const Component*> Notices::in_build(std::optional<std::string_view> target) const {
    std::vector<const Component*> out;
    for (const Component& c : components)
        if (!target || std::find(c.targets.begin(), c.targets.end(), *target) != c.targets.end()) out.push_back(&c);
    return out;
}

Result<Notices, std::string> read_notices(std::string_view bytes) { return json_reader::read(bytes, read_document); }

std::string_view document() {
    // A view over the embedded bytes with their stated size, so no closing null is needed and
    // nothing is copied.
    return {reinterpret_cast<const char*>(app::embedded::licenses_json), app::embedded::licenses_json_size};
}

const Notices& notices() {
    static std::once_flag once;
    static Notices parsed;
    // Threads that arrive together wait for one parse, and after that the object is only read.
    std::call_once(once, [] {
        auto read = read_notices(document());
        // The program's own data: a failure here is a fault of the build.
        if (!read) throw std::runtime_error("licenses.json is read back by its tests: " + read.error());
        parsed = std::move(read).value();
    });
    return parsed;
}

std::vector<std::pair<std::string, std::size_t>> summary(const std::vector<const Component*>& components) {
    std::vector<std::pair<std::string, std::size_t>> out;
    for (const Component* c : components) {
        // Licences are grouped by their exact text. MIT, Apache-2.0, MIT gives MIT with 2 and
        // Apache-2.0 with 1.
        auto found = std::find_if(out.begin(), out.end(), [&](const auto& p) { return p.first == c->license; });
        if (found == out.end())
            out.emplace_back(c->license, 1);
        else
            ++found->second;
    }
    // The text breaks ties, so the order does not depend on how the components were listed.
    std::sort(out.begin(), out.end(), [](const auto& a, const auto& b) {
        if (a.second != b.second) return a.second > b.second;
        return a.first < b.first;
    });
    return out;
}

bool shown(const Component& component, std::string_view filter) {
    // Both sides are lower-cased, so " MIT " finds a component under "MIT" and also one whose name
    // contains "permit".
    const std::string f = text::to_lower(text::trim(filter));
    if (f.empty()) return true;
    return text::to_lower(component.name).find(f) != std::string::npos ||
           text::to_lower(component.license).find(f) != std::string::npos;
}

std::string header(const Component& c) {
    // A component without a version gets its own format, which avoids a stray space after the
    // name.
    if (c.version.empty()) return fmt::format("{}  \u2014  {}", c.name, c.license);
    return fmt::format("{} {}  \u2014  {}", c.name, c.version, c.license);
}

std::string_view kind_heading(Kind kind) {
    // With no default case, compilers can warn when a new Kind lacks a heading.
    switch (kind) {
        case Kind::Toolchain: return "Put in by the compiler";
        case Kind::Font: return "Fonts";
        case Kind::Library: return "Libraries built into Tolvanek";
    }
    return "";
}

}  // namespace licenses
