/*
 * Reads small JSON documents into made-up structs and checks either the resulting fields or the
 * exact error text. A document goes through json_reader::read with a reader function, which opens
 * the object, pulls fields by name and lets a failure surface as the result's error. The refusal
 * table and the acceptance table share read_record, so changing that reader shifts the
 * expectations of both. The later tests cover raw values, errors confined to one part, and the way
 * back to text through json_reader::number and json_reader::write.
 */
#include "base/json_reader.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

namespace {

// The narrow uint8_t gives the tables a nested range to overflow: 255 is read, 256 and -1 are
// refused as not fitting u8.
struct Inner {
    std::uint8_t flag = 0;
};

// The fields differ in how read_record fetches them, so that required, defaulted and optional
// fields, nested objects, raw values and arrays of structs each have a place in the tables.
struct Record {
    std::uint32_t width = 0;
    std::optional<std::string> name;
    Inner inner;
    std::vector<nlohmann::json> extra;
    std::optional<float> ratio;
    std::optional<std::int64_t> offset;
    std::optional<std::vector<Inner>> items;
};

// The text given to object() ends up in the error when the value has another type: `[0]` here is
// refused with "expected struct Inner". An empty object is fine and leaves flag at 0.
Inner read_inner(const json_reader::Value& value) {
    auto object = value.object("struct Inner");
    Inner inner;
    inner.flag = object.value_or<std::uint8_t>("flag", 0);
    return inner;
}

// The fetch order does not follow the document, where keys may come in any order. Keys not asked
// for here are skipped, whatever their value.
Record read_record(const json_reader::Value& value) {
    auto object = value.object("struct Record");
    Record r;
    // An absent width reports "missing field", while a null one is a type error.
    r.width = object.required<std::uint32_t>("width");
    // optional treats an absent key and an explicit null alike; both give nullopt.
    r.name = object.optional<std::string>("name");
    // value_or falls back only when the key is absent. A null is refused, which is what sets it
    // apart from optional.
    r.inner = object.value_or("inner", Inner{}, read_inner);
    r.extra = object.value_or<std::vector<nlohmann::json>>("extra", {});
    r.ratio = object.optional<float>("ratio");
    r.offset = object.optional<std::int64_t>("offset");
    // array_of runs read_inner on the elements, so an error points at the bad element and not at
    // the array: in `[{}, 7]` it is the 7.
    r.items = object.optional("items", [](const json_reader::Value& v) { return v.array_of(read_inner); });
    return r;
}

// nested_arrays(2) gives "[[]]". The depth must not be negative, since it becomes an unsigned
// string length.
std::string nested_arrays(int depth) { return std::string(depth, '[') + std::string(depth, ']'); }

// Messages are compared whole, so wording and position are both fixed here. Lines and columns
// count from 1, and columns count bytes: in the row with é, which takes two bytes, the -1 is the
// 21st character but stands at column 22.
TEST(JsonReader, RefusesWithMessageAndPosition) {
    struct Case {
        std::string document;
        std::string message;
    };
    // A missing field is reported at the closing brace, a duplicate at the second key, a bad value
    // at its first character. In the recursion row the first bracket is at column 22, so column
    // 149 is the 128th array; with the object around it that would be level 129.
    const Case cases[] = {
        {"{}", "missing field `width` at line 1 column 2"},
        {"{\n  \"name\": \"x\"\n}", "missing field `width` at line 3 column 1"},
        {R"({"width": 1, "width": 2})", "duplicate field `width` at line 1 column 14"},
        {R"({"width": 1, "inner": {"flag": 1, "flag": 2}})", "duplicate field `flag` at line 1 column 35"},
        {R"({"width": -1})", "invalid value: integer `-1`, expected u32 at line 1 column 11"},
        {R"({"width": 4294967296})", "invalid value: integer `4294967296`, expected u32 at line 1 column 11"},
        {R"({"width": 1920.0})", "invalid type: floating point `1920.0`, expected u32 at line 1 column 11"},
        {R"({"width": 1e3})", "invalid type: floating point `1e3`, expected u32 at line 1 column 11"},
        {R"({"width": "1920"})", "invalid type: string \"1920\", expected u32 at line 1 column 11"},
        {R"({"width": null})", "invalid type: null, expected u32 at line 1 column 11"},
        {R"({"width": 1, "name": 5})", "invalid type: integer `5`, expected a string at line 1 column 22"},
        {"{\n  \"width\": 1,\n  \"name\": true\n}", "invalid type: boolean `true`, expected a string at line 3 column 11"},
        {R"({"name":"é","width":-1})", "invalid value: integer `-1`, expected u32 at line 1 column 22"},
        {R"({"width": 1, "inner": null})", "invalid type: null, expected struct Inner at line 1 column 23"},
        {R"({"width": 1, "inner": [0]})", "invalid type: sequence, expected struct Inner at line 1 column 23"},
        {R"({"width": 1, "inner": {"flag": 256}})", "invalid value: integer `256`, expected u8 at line 1 column 32"},
        {R"({"width": 1, "extra": null})", "invalid type: null, expected a sequence at line 1 column 23"},
        {R"({"width": 1, "items": [{}, 7]})", "invalid type: integer `7`, expected struct Inner at line 1 column 28"},
        {R"({"width": 1, "ratio": "0.5"})", "invalid type: string \"0.5\", expected f32 at line 1 column 23"},
        {R"({"width": 1, "ratio": 1e39})", "invalid value: floating point `1e39`, expected f32 at line 1 column 23"},
        {R"({"width": 1, "offset": 9223372036854775808})",
         "invalid value: integer `9223372036854775808`, expected i64 at line 1 column 24"},
        {"[1]", "invalid type: sequence, expected struct Record at line 1 column 1"},
        {"\xEF\xBB\xBF{\"width\": 1}", "UTF-8 byte-order mark is not allowed at line 1 column 1"},
        // Syntax errors keep nlohmann's wording and get our position.
        {"", "syntax error while parsing value - unexpected end of input; expected '[', '{', or a literal at line 1 column 1"},
        {R"({"width": tru})", "syntax error while parsing value - invalid literal at line 1 column 14"},
        {R"({"width": 1,})",
         "syntax error while parsing object key - unexpected '}'; expected string literal at line 1 column 13"},
        {"{\"width\": 1}\n x",
         "syntax error while parsing value - invalid literal; expected end of input at line 2 column 2"},
        {"{\"width\": 1}{}",
         "syntax error while parsing value - unexpected '{'; expected end of input at line 1 column 13"},
        // A number beyond a double is refused by the field that asks for it.
        {R"({"width": 1e999})", "invalid type: floating point `1e999`, expected u32 at line 1 column 11"},
        {R"({"width": 1, "ratio": -1e999})", "invalid value: floating point `-1e999`, expected f32 at line 1 column 23"},
        {R"({"width": 1, "ratio": 0.1e310})", "invalid value: floating point `0.1e310`, expected f32 at line 1 column 23"},
        {R"({"width": 1, "extra": [1, 1E+400]})",
         "invalid value: floating point `1E+400`, expected a finite number at line 1 column 27"},
        {"{\"zz\": 1e999,\n \"width\": -1}", "invalid value: integer `-1`, expected u32 at line 2 column 11"},
        {"{\"width\": 1, \"name\": \"\xff\"}",
         "syntax error while parsing value - invalid string: ill-formed UTF-8 byte at line 1 column 23"},
        {"{\"width\": 1, \"deep\": " + nested_arrays(200) + "}", "recursion limit exceeded at line 1 column 149"},
    };
    for (const auto& c : cases) {
        auto result = json_reader::read(c.document, read_record);
        // Stops at the first document that is wrongly accepted, before its error is asked for. The
        // rows have no names, so the document itself identifies the failing one.
        ASSERT_FALSE(result.ok()) << c.document;
        EXPECT_EQ(result.error(), c.message) << c.document;
    }
}

// The counterpart of the refusal table, with values just inside the limits: 4294967295 for width,
// 255 for flag, and 127 arrays which with their object make 128 levels.
TEST(JsonReader, ReadsFieldsAndSkipsUnknownKeys) {
    struct Case {
        std::string document;
        std::uint32_t width;
        std::optional<std::string> name;
        std::uint8_t flag;
        // Only the number of raw elements; their contents are checked in KeepsArbitraryValues.
        std::size_t extra;
        std::optional<float> ratio;
    };
    const Case cases[] = {
        {R"({"width": 4294967295})", 4294967295u, std::nullopt, 0, 0, std::nullopt},
        {R"({"width": 0, "name": null, "ratio": null, "offset": null, "items": null})", 0, std::nullopt, 0, 0, std::nullopt},
        {R"({"name": "a\"b", "width": 7, "inner": {}})", 7, "a\"b", 0, 0, std::nullopt},
        {R"({"width": 7, "inner": {"flag": 255, "other": [1, {"x": null}]}})", 7, std::nullopt, 255, 0, std::nullopt},
        {R"({"width": 7, "ratio": 0.4, "extra": [1, "s", {"rotation": -90}, [null]]})", 7, std::nullopt, 0, 4, 0.4f},
        {R"({"width": 7, "ratio": 3})", 7, std::nullopt, 0, 0, 3.0f},
        // Unknown keys: any value, other letter case, even repeated; only white space after the value.
        {"\t{\"Width\": \"x\", \"zz\": 1, \"zz\": {\"a\": [true, 1.5, -3, {\"zz\": 1}]}, \"width\": 2}\r\n ", 2,
         std::nullopt, 0, 0, std::nullopt},
        // Numbers beyond a double (or too close to zero for one) in skipped values.
        {R"({"zz": 1e999, "yy": [-1e400, 1)" + std::string(400, '0') + R"(, {"x": 9.9e99999999999}], "width": 3})", 3,
         std::nullopt, 0, 0, std::nullopt},
        {R"({"width": 4, "ratio": 1e-999, "name": "1e999"})", 4, "1e999", 0, 0, 0.0f},
        // Nesting up to the limit is fine in skipped values.
        {"{\"width\": 1, \"deep\": " + nested_arrays(127) + "}", 1, std::nullopt, 0, 0, std::nullopt},
    };
    for (const auto& c : cases) {
        auto result = json_reader::read(c.document, read_record);
        ASSERT_TRUE(result.ok()) << c.document << ": " << result.error();
        EXPECT_EQ(result->width, c.width) << c.document;
        EXPECT_EQ(result->name, c.name) << c.document;
        EXPECT_EQ(result->inner.flag, c.flag) << c.document;
        EXPECT_EQ(result->extra.size(), c.extra) << c.document;
        // Compared without tolerance, so 0.4 in the text must become exactly 0.4f, and 1e-999
        // exactly zero.
        EXPECT_EQ(result->ratio, c.ratio) << c.document;
    }
}

// 18446744073709551615 is the largest uint64_t. It overflows a signed 64-bit integer and would be
// rounded as a double, so it shows that raw integers keep their full value.
TEST(JsonReader, KeepsArbitraryValues) {
    auto result = json_reader::read(
        R"({"width": 1, "extra": [{"rotation": -90, "n": {"a": [1.5, "x", null, false]}}, 18446744073709551615, -5]})",
        read_record);
    ASSERT_TRUE(result.ok()) << result.error();
    ASSERT_EQ(result->extra.size(), 3u);
    EXPECT_EQ(result->extra[0], nlohmann::json::parse(R"({"rotation": -90, "n": {"a": [1.5, "x", null, false]}})"));
    // Needed besides the comparison above, because nlohmann finds -90 and -90.0 equal; only the
    // type check notices an integer turned into a float.
    EXPECT_TRUE(result->extra[0]["rotation"].is_number_integer());
    EXPECT_EQ(result->extra[1].get<std::uint64_t>(), 18446744073709551615u);
    EXPECT_EQ(result->extra[2].get<std::int64_t>(), -5);
}

// The bad flag in "a" must neither fail the whole read nor keep "b" from being read.
TEST(JsonReader, AttemptCatchesOnePart) {
    auto result = json_reader::read(R"({"a": {"flag": -1}, "b": {"flag": 3}})", [](const json_reader::Value& v) {
        auto object = v.object("struct Pair");
        // The lambda hands back the value unread, so read_inner runs inside attempt and its error
        // is caught there. The required call itself is outside: a missing "a" would still fail the
        // whole document.
        auto a = json_reader::attempt(object.required("a", [](const json_reader::Value& x) { return x; }), read_inner);
        auto b = json_reader::attempt(object.required("b", [](const json_reader::Value& x) { return x; }), read_inner);
        // No uint8_t can be -1, so it marks a failed "b" without ambiguity.
        return std::make_pair(a.ok() ? std::string("ok") : a.error(), b.ok() ? int(b->flag) : -1);
    });
    ASSERT_TRUE(result.ok());
    EXPECT_EQ(result->first, "invalid value: integer `-1`, expected u8 at line 1 column 16");
    EXPECT_EQ(result->second, 3);
}

TEST(JsonWriter, ShortestFloatsOrderedKeysReplacedUtf8) {
    // ordered_json keeps insertion order. A plain nlohmann::json would sort the keys and put "a"
    // first.
    nlohmann::ordered_json doc;
    // Widened to a double, 0.4f would print as 0.4000000059604645; number() has to keep the short
    // form of the float.
    doc["zoom"] = json_reader::number(0.4f);
    doc["gain"] = json_reader::number(100.3f);
    doc["a"] = json_reader::number(0.1);
    // A lone 0xff byte is never valid UTF-8, and nlohmann's dump throws on it by default. The
    // writer must put U+FFFD there, the bytes EF BF BD.
    doc["name"] = std::string("bad \xff byte");
    doc["list"] = {json_reader::number(2.5f), 3};
    // An indent of -1 writes everything on one line; the call without it below indents by two
    // spaces.
    auto text = json_reader::write(doc, -1);
    ASSERT_TRUE(text.ok()) << text.error();
    EXPECT_EQ(*text, "{\"zoom\":0.4,\"gain\":100.3,\"a\":0.1,\"name\":\"bad \xEF\xBF\xBD byte\",\"list\":[2.5,3]}");

    auto pretty = json_reader::write(nlohmann::ordered_json{{"b", 1}, {"a", 2}});
    ASSERT_TRUE(pretty.ok());
    EXPECT_EQ(*pretty, "{\n  \"b\": 1,\n  \"a\": 2\n}");
}

// nlohmann's own dump would silently write these as null, so the refusal has to come from
// json_reader.
TEST(JsonWriter, RefusesNonFiniteNumbers) {
    const float values[] = {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                            -std::numeric_limits<float>::infinity()};
    for (float v : values) {
        nlohmann::ordered_json doc;
        doc["ok"] = 1;
        // Puts the number inside an object inside an array, after a valid sibling, so a check of
        // the top level alone would miss it.
        doc["nested"] = nlohmann::ordered_json::array({nlohmann::ordered_json{{"v", json_reader::number(v)}}});
        auto text = json_reader::write(doc);
        ASSERT_FALSE(text.ok()) << v;
        EXPECT_EQ(text.error(), "cannot write a non-finite number");
    }
}

}  // namespace
