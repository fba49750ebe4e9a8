// The open-source notices document: what reads writes back (by the
// document's own layout) and reads equal, and the About window's views of it
// hold together.
#include <cstdint>
#include <string>

#include "app/windows/notices.hpp"
#include "base/json_reader.hpp"
#include "support/fuzz_support.hpp"

// notices.cpp also holds the built-in document; a harness has none.
namespace app::embedded {
// An input that read_notices accepts is rebuilt as a JSON tree by document_json, written, parsed
// again and compared with the first record by same. That first record is then asked for its
// builds, licence summary, filter and headings. A failed check aborts inside fuzz::require, so
// each step can take the result of the one before it without testing it again.
extern const unsigned char licenses_json[] = "{}";
// extern overrides the internal linkage that a const at namespace scope has by default, so other
// files can link to both symbols. The size is 2 because it leaves out the terminating NUL; the
// array itself holds 3 bytes.
extern const std::size_t licenses_json_size = 2;
}  // namespace app::embedded

namespace {

using Json = nlohmann::ordered_json;

Json kind_json(licenses::Kind kind) {
    switch (kind) {
        case licenses::Kind::Toolchain: return "toolchain";
        case licenses::Kind::Font: return "font";
        case licenses::Kind::Library: return "library";
    }
    return nullptr;
}

Json document_json(const licenses::Notices& n) {
    Json components = Json::array();
    for (const auto& c : n.components) {
        Json texts = Json::array();
        for (const auto& t : c.texts) texts.push_back(Json{{"file", t.file}, {"text", t.text}});
        Json j{{"kind", kind_json(c.kind)}, {"name", c.name},       {"version", c.version},
               {"license", c.license},      {"targets", c.targets}, {"texts", texts}};
        // An absent note leaves its key out, because same compares the optionals and tells no note
        // from an empty one.
        if (c.note) j["note"] = *c.note;
        components.push_back(j);
    }
    return Json{{"lock", ""}, {"components", components}, {"texts", n.texts}};
}

bool same(const licenses::Notices& a, const licenses::Notices& b) {
    // The counts must match before the loop, which indexes both lists with one i. Order matters:
    // the same components in another order are not equal.
    if (a.texts != b.texts || a.components.size() != b.components.size()) return false;
    for (std::size_t i = 0; i < a.components.size(); ++i) {
        const auto &x = a.components[i], &y = b.components[i];
        if (x.kind != y.kind || x.name != y.name || x.version != y.version || x.license != y.license ||
            x.targets != y.targets || x.note != y.note || x.texts.size() != y.texts.size())
            return false;
        for (std::size_t t = 0; t < x.texts.size(); ++t)
            if (x.texts[t].file != y.texts[t].file || x.texts[t].text != y.texts[t].text) return false;
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view bytes = fuzz::as_text(data, size);
    auto read = licenses::read_notices(bytes);
    if (!read) {
        fuzz::require(!read.error().empty(), "a refused document says why");
        return 0;
    }
    const licenses::Notices& notices = read.value();
    auto written = json_reader::write(document_json(notices));
    fuzz::require(bool(written), "a document that reads also writes");
    auto again = licenses::read_notices(written.value());
    // Arguments are evaluated even when the check holds, so error() is called only if the second
    // read failed.
    fuzz::require(bool(again), "a written document reads back", again ? std::string_view{} : again.error());
    fuzz::require(same(notices, again.value()), "a written document reads back equal", written.value());

    const auto all = notices.in_build(std::nullopt);
    fuzz::require(all.size() == notices.components.size(), "without a target every component is in the build");
    std::size_t counted = 0;
    // Two components under one licence and a third under another give 2 + 1 = 3, the size of all.
    for (const auto& [licence, count] : licenses::summary(all)) counted += count;
    fuzz::require(counted == all.size(), "the licence summary counts every component once");
    for (const auto* c : all) {
        fuzz::require(licenses::shown(*c, ""), "an empty filter shows every component");
        (void)licenses::header(*c);
        (void)licenses::kind_heading(c->kind);
        for (const auto& target : c->targets)
            fuzz::require(!notices.in_build(target).empty(), "a component is in the build of its own targets");
    }
    return 0;
}
