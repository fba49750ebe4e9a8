// The one strict JSON reader of the program, and the JSON writer helpers.
//
// Reading a record:
//
//     struct Size { std::uint32_t width; std::optional<std::string> name; bool ticked; };
//
//     Size read_size(const json_reader::Value& value) {
//         auto object = value.object("struct Size");     // else "invalid type: …, expected struct Size"
//         Size size;
//         size.width = object.required<std::uint32_t>("width");   // missing: "missing field `width`"
//         size.name = object.optional<std::string>("name");       // missing or null: none
//         size.ticked = object.value_or("ticked", true);          // missing: true; null refused
//         return size;
//     }
//
//     Result<Size, std::string> size = json_reader::read(bytes, read_size);
//
// `read` parses the whole text (one JSON value, only white space after it,
// no UTF-8 byte-order mark) into a tree that keeps every member with its
// position, duplicates included, then hands the root to the reader function.
// The accessors throw `json_reader::Error`; `read` catches it and returns its
// message, so no exception leaves `read`. Call the accessors only inside a
// reader function given to `read` (or to `attempt`, which catches a failure
// of one part and lets the reader go on).
//
// Rules of the accessors:
// - keys match exactly; a key the reader never asks for is skipped whatever
//   its value, at any depth, and may even be repeated;
// - a key that is asked for and appears twice: "duplicate field `x`";
// - `required` on a missing key: "missing field `x`" (at the closing brace);
// - types are strict: integers take JSON integers only (no 1920.0, no
//   "1920") within the range of the C++ type; floating fields take any
//   finite JSON number; text fields take JSON strings only;
// - every message ends with " at line L column C" (1-based, bytes).
//
// Types that `get`, `required`, `optional` and `value_or` take: bool,
// std::string, every integer type, float, double, `nlohmann::json` and
// `nlohmann::ordered_json` (any value, kept as it is), `std::vector` of
// those. Records are read by passing a reader function instead of a type:
// `object.required("format", read_format)`, `value.array_of(read_stream)`.
//
// Writing: build an `nlohmann::ordered_json` (keys keep their order), put
// floats in with `json_reader::number`, and turn it into text with
// `json_reader::write`, which replaces bad UTF-8 and refuses non-finite
// numbers instead of writing them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/result.hpp"

namespace json_reader {

inline constexpr std::size_t max_depth = 128;

struct Position {
    std::size_t line = 1;
    std::size_t column = 1;
};

// A reading failure; its message already carries the position.
struct Error {
    std::string message;
};

class Object;

// One parsed JSON value with the position of its first character.
class Value {
public:
    enum class Kind { Null, Boolean, Signed, Unsigned, Float, String, Array, Object };

    Kind kind() const { return kind_; }
    Position position() const { return position_; }
    bool is_null() const { return kind_ == Kind::Null; }

    // The value as an object; otherwise "invalid type: …, expected {expected}".
    Object object(std::string_view expected) const;
    // The value as an array; otherwise "invalid type: …, expected a sequence".
    const std::vector<Value>& array() const;
    // Every element read by `read(const Value&)`.
    template <class F>
    auto array_of(F&& read) const -> std::vector<std::decay_t<decltype(read(std::declval<const Value&>()))>> {
        std::vector<std::decay_t<decltype(read(std::declval<const Value&>()))>> out;
        const auto& elements = array();
        out.reserve(elements.size());
        for (const auto& element : elements) out.push_back(read(element));
        return out;
    }

    template <class T>
    T get() const;

    // The value as nlohmann JSON, whatever it is.
    nlohmann::ordered_json to_json() const;

    // Fails with "{message} at line L column C" at this value.
    [[noreturn]] void fail(std::string_view message) const;
    // Fails with "invalid type: {what this is}, expected {expected}".
    [[noreturn]] void fail_type(std::string_view expected) const;
    // Fails with "invalid value: {what this is}, expected {expected}".
    [[noreturn]] void fail_value(std::string_view expected) const;

private:
    friend class Builder;
    friend class Object;

    struct Member;
    // What the value is, for messages: "integer `-1`", "string \"x\"", "null".
    std::string describe() const;
    template <class I>
    I get_integer(std::string_view name) const;

    Kind kind_ = Kind::Null;
    Position position_;
    Position end_;  // objects: the closing brace
    bool boolean_ = false;
    std::int64_t signed_ = 0;
    std::uint64_t unsigned_ = 0;
    double float_ = 0;
    std::string text_;  // strings; floats keep their text as written
    std::vector<Value> elements_;
    std::vector<Member> members_;
};

struct Value::Member {
    std::string key;
    Position position;
    Value value;
};

// The members of one JSON object, read by key.
class Object {
public:
    explicit Object(const Value& value) : value_(&value) {}

    // The value under `key`, or null when the key is missing.
    // A key given twice fails with "duplicate field `key`".
    const Value* find(std::string_view key) const;
    bool contains(std::string_view key) const { return find(key) != nullptr; }

    template <class T>
    T required(std::string_view key) const {
        return require(key).template get<T>();
    }
    template <class F>
    auto required(std::string_view key, F&& read) const -> decltype(read(std::declval<const Value&>())) {
        return read(require(key));
    }

    // Missing or null give none.
    template <class T>
    std::optional<T> optional(std::string_view key) const {
        const Value* v = find(key);
        if (!v || v->is_null()) return std::nullopt;
        return v->get<T>();
    }
    template <class F>
    auto optional(std::string_view key, F&& read) const
        -> std::optional<std::decay_t<decltype(read(std::declval<const Value&>()))>> {
        const Value* v = find(key);
        if (!v || v->is_null()) return std::nullopt;
        return read(*v);
    }

    // Missing gives the fallback; a null is read like any other value (and
    // so refused unless T takes null).
    template <class T>
    T value_or(std::string_view key, T fallback) const {
        const Value* v = find(key);
        if (!v) return fallback;
        return v->get<T>();
    }
    std::string value_or(std::string_view key, const char* fallback) const {
        return value_or<std::string>(key, std::string(fallback));
    }
    template <class T, class F>
    T value_or(std::string_view key, T fallback, F&& read) const {
        const Value* v = find(key);
        if (!v) return fallback;
        return read(*v);
    }

    const Value& value() const { return *value_; }

private:
    const Value& require(std::string_view key) const;

    const Value* value_;
};

// Parses `bytes` and runs the reader on the root value.
Result<Value, std::string> parse(std::string_view bytes);

template <class F>
auto read(std::string_view bytes, F&& reader)
    -> Result<std::decay_t<decltype(reader(std::declval<const Value&>()))>, std::string> {
    auto root = parse(bytes);
    if (!root) return Err{std::move(root.error())};
    try {
        return reader(root.value());
    } catch (Error& error) {
        return Err{std::move(error.message)};
    }
}

// Runs a reader on one part of a document, catching its failure.
template <class F>
auto attempt(const Value& value, F&& reader)
    -> Result<std::decay_t<decltype(reader(std::declval<const Value&>()))>, std::string> {
    try {
        return reader(value);
    } catch (Error& error) {
        return Err{std::move(error.message)};
    }
}

// ---- Typed reading ----

namespace detail {
template <class T>
struct is_vector : std::false_type {};
template <class T, class A>
struct is_vector<std::vector<T, A>> : std::true_type {};
// "u32", "i64"…, as the messages name them.
template <class I>
constexpr std::string_view integer_name() {
    if constexpr (std::is_same_v<I, bool>) return "a boolean";
    else if constexpr (std::is_signed_v<I>) {
        if constexpr (sizeof(I) == 1) return "i8";
        else if constexpr (sizeof(I) == 2) return "i16";
        else if constexpr (sizeof(I) == 4) return "i32";
        else return "i64";
    } else {
        if constexpr (sizeof(I) == 1) return "u8";
        else if constexpr (sizeof(I) == 2) return "u16";
        else if constexpr (sizeof(I) == 4) return "u32";
        else return "u64";
    }
}
}  // namespace detail

template <class I>
I Value::get_integer(std::string_view name) const {
    if (kind_ == Kind::Unsigned) {
        if (unsigned_ > static_cast<std::uint64_t>(std::numeric_limits<I>::max())) fail_value(name);
        return static_cast<I>(unsigned_);
    }
    if (kind_ == Kind::Signed) {
        if constexpr (std::is_unsigned_v<I>) {
            fail_value(name);
        } else {
            if (signed_ < static_cast<std::int64_t>(std::numeric_limits<I>::min()) ||
                signed_ > static_cast<std::int64_t>(std::numeric_limits<I>::max()))
                fail_value(name);
            return static_cast<I>(signed_);
        }
    }
    fail_type(name);
}

template <>
bool Value::get<bool>() const;
template <>
std::string Value::get<std::string>() const;
template <>
double Value::get<double>() const;
template <>
float Value::get<float>() const;
template <>
nlohmann::ordered_json Value::get<nlohmann::ordered_json>() const;
template <>
nlohmann::json Value::get<nlohmann::json>() const;

template <class T>
T Value::get() const {
    if constexpr (std::is_integral_v<T> && !std::is_same_v<T, bool>) {
        return get_integer<T>(detail::integer_name<T>());
    } else if constexpr (detail::is_vector<T>::value) {
        return array_of([](const Value& v) { return v.get<typename T::value_type>(); });
    } else {
        static_assert(detail::is_vector<T>::value, "json_reader: no reader for this type; pass a reader function");
    }
}

// ---- Writing ----

// A float as the JSON number of its shortest text: 0.4f becomes 0.4.
nlohmann::ordered_json number(float value);
nlohmann::ordered_json number(double value);

// The JSON text, with `indent` spaces per level (negative: one line).
// Invalid UTF-8 in strings is replaced by U+FFFD. A non-finite number
// anywhere is refused: "cannot write a non-finite number".
Result<std::string, std::string> write(const nlohmann::ordered_json& document, int indent = 2);

}  // namespace json_reader
