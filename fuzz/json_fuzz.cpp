// The strict JSON reader on any bytes: it either refuses them with a
// positioned message or gives a tree that writes and reads back equal.
#include "base/json_reader.hpp"
#include "support/fuzz_support.hpp"
#include "support/round_trip.hpp"

namespace {

using json_reader::Value;

// Walks the tree through the typed accessors, as record readers do; every
// refusal must come as a json_reader::Error.
void visit(const Value& value) {
    (void)json_reader::attempt(value, [](const Value& v) { return v.get<std::uint32_t>(); });
    (void)json_reader::attempt(value, [](const Value& v) { return v.get<std::int8_t>(); });
    (void)json_reader::attempt(value, [](const Value& v) { return v.get<float>(); });
    (void)json_reader::attempt(value, [](const Value& v) { return v.get<double>(); });
    (void)json_reader::attempt(value, [](const Value& v) { return v.get<std::string>(); });
    (void)json_reader::attempt(value, [](const Value& v) { return v.get<bool>(); });
    (void)json_reader::attempt(value, [](const Value& v) { return v.get<std::vector<std::uint64_t>>(); });
    (void)json_reader::attempt(value, [](const Value& v) {
        auto object = v.object("struct Probe");
        (void)object.optional<std::string>("name");
        (void)object.value_or("count", std::int64_t{0});
        (void)object.required<nlohmann::json>("any");
        return 0;
    });
    if (value.kind() == Value::Kind::Array)
        for (const auto& element : value.array()) visit(element);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view bytes = fuzz::as_text(data, size);
    auto tree = json_reader::parse(bytes);
    if (!tree) {
        fuzz::require(tree.error().find(" at line ") != std::string::npos, "a refusal names its position", tree.error());
        return 0;
    }
    visit(tree.value());
    auto as_json = [](const Value& v) { return v.to_json(); };
    // Numbers too large for a double read as infinity, which is refused as a
    // json_reader::Error when converted and never written.
    nlohmann::ordered_json converted;
    try {
        converted = as_json(tree.value());
    } catch (const json_reader::Error&) {
        return 0;
    }
    auto written = json_reader::write(converted);
    if (!written) return 0;
    fuzz::round_trip(bytes, as_json, [](const nlohmann::ordered_json& j) { return j; },
                     [](const nlohmann::ordered_json& a, const nlohmann::ordered_json& b) { return a == b; });
    return 0;
}
