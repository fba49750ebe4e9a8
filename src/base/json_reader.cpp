#include "base/json_reader.hpp"

#include <charconv>
#include <cmath>
#include <algorithm>
#include <iterator>
#include <system_error>

#include <fmt/format.h>

#include "base/text.hpp"

namespace json_reader {

namespace {

// Byte offsets to line and column. Offsets are asked for in document order,
// so the count moves forward only; an earlier offset starts it over.
class LineCounter {
public:
    explicit LineCounter(std::string_view text) : text_(text) {}

    Position at(std::size_t offset) {
        if (offset < offset_) *this = LineCounter(text_);
        if (offset > text_.size()) offset = text_.size();
        for (; offset_ < offset; ++offset_) {
            if (text_[offset_] == '\n') {
                ++line_;
                line_start_ = offset_ + 1;
            }
        }
        return Position{line_, offset - line_start_ + 1};
    }

private:
    std::string_view text_;
    std::size_t offset_ = 0;
    std::size_t line_ = 1;
    // Offset of the first byte of the current line; columns are counted from here.
    std::size_t line_start_ = 0;
};

std::string at(std::string_view message, Position p) {
    return fmt::format("{} at line {} column {}", message, p.line, p.column);
}

// An input iterator over the text that publishes how far the parser has read.
class CountingIterator {
public:
    using iterator_category = std::input_iterator_tag;
    using value_type = char;
    using difference_type = std::ptrdiff_t;
    using pointer = const char*;
    using reference = const char&;

    CountingIterator(const char* p, const char** read_up_to) : p_(p), read_up_to_(read_up_to) {}
    reference operator*() const { return *p_; }
    // The parser advances its own copies of the iterator, but they share one target, so the
    // builder sees the progress whichever copy moves. The published pointer is one past the last
    // byte consumed.
    CountingIterator& operator++() {
        ++p_;
        *read_up_to_ = p_;
        return *this;
    }
    CountingIterator operator++(int) {
        auto old = *this;
        ++*this;
        return old;
    }
    bool operator==(const CountingIterator& other) const { return p_ == other.p_; }
    bool operator!=(const CountingIterator& other) const { return p_ != other.p_; }

private:
    const char* p_;
    const char** read_up_to_;
};

// Comma and colon count too, as they stand between one token and the next: after the key in `"a":
// 1`, skipping the colon and the blank lands on the 1.
bool is_separator(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == ',' || c == ':'; }

// nlohmann's message without its "[json.exception…] parse error at line…: "
// prefix and without its "; last read: '…'", which holds more than the token.
std::string bare_message(const std::string& what) {
    std::string_view m = what;
    // Searching for the colon from the column onwards keeps an earlier ": " from cutting the
    // message in the wrong place. Messages without a column lose just the bracketed prefix.
    if (auto column = m.find(", column "); column != std::string_view::npos) {
        if (auto colon = m.find(": ", column); colon != std::string_view::npos) m = m.substr(colon + 2);
    } else if (m.rfind("[json.exception.", 0) == 0) {
        if (auto close = m.find("] "); close != std::string_view::npos) m = m.substr(close + 2);
    }
    std::string out(m);
    if (auto last_read = out.find("; last read: '"); last_read != std::string::npos) {
        // Searched from the back, because the quoted text may itself contain a quote. "invalid
        // literal; last read: 'tx'; expected ']'" becomes "invalid literal; expected ']'": the
        // erased part runs up to and including the quote that closes tx.
        auto expected = out.rfind("'; expected ");
        if (expected != std::string::npos && expected > last_read) out.erase(last_read, expected + 1 - last_read);
        else if (out.back() == '\'') out.erase(last_read);
    }
    return out;
}

// nlohmann stops the whole document at a number beyond the range of a double
// ("number overflow"), even under a key no reader asks for. Such numbers are
// found first and each is replaced by "0" and blanks, which keeps every
// position; the builder then reads it as the infinite float it stands for,
// which the typed readers refuse.
struct Overflow {
    std::size_t offset = 0;
    bool negative = false;
    // The number as written, kept for messages because the parsed text no longer holds it.
    std::string text;
};

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// The end of the JSON number that starts at `i`; `i` when none does.
std::size_t number_end(std::string_view t, std::size_t i) {
    std::size_t j = i;
    if (j < t.size() && t[j] == '-') ++j;
    if (j >= t.size() || !is_digit(t[j])) return i;
    // JSON allows no digits after a leading zero, so "012" ends after the 0.
    if (t[j] == '0') ++j;
    else
        while (j < t.size() && is_digit(t[j])) ++j;
    // A point belongs to the number only with a digit behind it; "1." ends after the 1.
    if (j + 1 < t.size() && t[j] == '.' && is_digit(t[j + 1])) {
        j += 2;
        while (j < t.size() && is_digit(t[j])) ++j;
    }
    if (j < t.size() && (t[j] == 'e' || t[j] == 'E')) {
        // `k` looks ahead and `j` follows only once a digit is found, so "1e+" ends before the e.
        std::size_t k = j + 1;
        if (k < t.size() && (t[k] == '+' || t[k] == '-')) ++k;
        if (k < t.size() && is_digit(t[k])) {
            while (k < t.size() && is_digit(t[k])) ++k;
            j = k;
        }
    }
    return j;
}

// Whether a JSON number is too large for a double (one too close to zero
// reads as 0, as nlohmann reads it).
bool overflows(std::string_view number) {
    // Expects a number as delimited by `number_end`: not empty, and with a digit after any e,
    // which the indexing below relies on. from_chars reports the same error for too large and too
    // small, so the power of ten of the first nonzero digit tells them apart. 1e400 gives 0 + 400,
    // which overflows; 0.001e-400 gives -3 - 400, which doesn't.
    double d = 0;
    auto [end, ec] = std::from_chars(number.data(), number.data() + number.size(), d);
    if (ec != std::errc::result_out_of_range) return false;
    std::size_t i = number.front() == '-' ? 1 : 0;
    const std::size_t int_start = i;
    while (i < number.size() && is_digit(number[i])) ++i;
    const std::size_t int_digits = i - int_start;
    std::int64_t magnitude = 0;
    if (number[int_start] != '0') {
        magnitude = static_cast<std::int64_t>(int_digits) - 1;
    } else {
        // Below 1 the zeros after the point set the power: 0.001 has two of them, so -2 - 1 = -3.
        std::size_t k = i < number.size() && number[i] == '.' ? i + 1 : i;
        std::int64_t zeros = 0;
        while (k < number.size() && number[k] == '0') ++k, ++zeros;
        magnitude = -zeros - 1;
    }
    if (std::size_t e = number.find_first_of("eE"); e != std::string_view::npos) {
        std::size_t k = e + 1;
        bool negative = number[k] == '-';
        if (number[k] == '+' || number[k] == '-') ++k;
        std::int64_t exponent = 0;
        // The cap after each digit keeps a very long exponent from overflowing the integer, and is
        // still far beyond any double.
        for (; k < number.size(); ++k) exponent = std::min<std::int64_t>(exponent * 10 + (number[k] - '0'), 1'000'000'000);
        magnitude += negative ? -exponent : exponent;
    }
    return magnitude > 0;
}

// Doesn't check the JSON; malformed text is left for the parser to report. Scanning from front to
// back gives the document order that `overflow_here` needs.
std::vector<Overflow> find_overflows(std::string_view t) {
    std::vector<Overflow> found;
    for (std::size_t i = 0; i < t.size();) {
        const char c = t[i];
        if (c == '"') {
            // Strings are skipped so that digits inside them are never replaced. A backslash takes
            // the next byte with it, so an escaped quote doesn't end the string. Without a closing
            // quote, `i` runs past the end and the outer loop stops.
            for (++i; i < t.size() && t[i] != '"';) i += t[i] == '\\' ? 2 : 1;
            ++i;
            continue;
        }
        const std::size_t end = number_end(t, i);
        if (end == i) {
            ++i;
            continue;
        }
        std::string_view number = t.substr(i, end - i);
        if (overflows(number)) found.push_back(Overflow{i, number.front() == '-', std::string(number)});
        i = end;
    }
    return found;
}

}  // namespace

// Builds the tree from nlohmann's SAX events. The lexer reads one character
// past a number, so the start of a scalar or key is found by skipping
// separators from where the previous event ended; braces and brackets are the
// last character read when their event comes.
class Builder {
public:
    using number_integer_t = std::int64_t;
    using number_unsigned_t = std::uint64_t;
    using number_float_t = double;
    using string_t = std::string;
    using binary_t = nlohmann::json::binary_t;

    // Keeps a view of `text`, which must outlive the builder. The iterators must run over these
    // same bytes, since offsets are differences from `text_.data()`.
    Builder(std::string_view text, std::vector<Overflow> overflows)
        : text_(text), lines_(text), read_up_to_(text.data()), overflows_(std::move(overflows)) {}

    // Points into this object, so the builder must not be moved while iterators use it.
    const char** read_up_to() { return &read_up_to_; }
    Value& root() { return root_; }
    const std::string& error() const { return error_; }

    bool null() {
        add(Value::Kind::Null);
        return true;
    }
    bool boolean(bool b) {
        add(Value::Kind::Boolean).boolean_ = b;
        return true;
    }
    bool number_integer(std::int64_t n) {
        add(Value::Kind::Signed).signed_ = n;
        return true;
    }
    bool number_unsigned(std::uint64_t n) {
        if (const Overflow* overflow = overflow_here()) {
            auto& v = add(Value::Kind::Float);
            v.float_ = overflow->negative ? -HUGE_VAL : HUGE_VAL;
            v.text_ = overflow->text;
            return true;
        }
        add(Value::Kind::Unsigned).unsigned_ = n;
        return true;
    }
    // nlohmann also sends integers too long for 64 bits here. The written form is kept so that
    // messages quote the document's own digits.
    bool number_float(double n, const std::string& written) {
        auto& v = add(Value::Kind::Float);
        v.float_ = n;
        v.text_ = written;
        return true;
    }
    bool string(std::string& s) {
        add(Value::Kind::String).text_ = std::move(s);
        return true;
    }
    bool binary(binary_t&) { return true; }  // JSON text has no binary values

    bool start_object(std::size_t) { return open(Value::Kind::Object); }
    bool start_array(std::size_t) { return open(Value::Kind::Array); }
    // Adds a member with an empty value, which `slot` hands out for the next event. Repeated keys
    // become separate members; `Object::find` is what refuses them.
    bool key(std::string& k) {
        Position p = lines_.at(token_start());
        mark();
        auto& members = open_.back()->members_;
        members.push_back(Value::Member{std::move(k), p, Value{}});
        return true;
    }
    bool end_object() { return close(); }
    bool end_array() { return close(); }

    bool parse_error(std::size_t position, const std::string&, const nlohmann::detail::exception& e) {
        // nlohmann counts the characters read, so one less is the offset of the last one: position
        // 5 on the first line gives offset 4 and column 5. Zero is kept as it is because
        // subtracting would wrap around.
        error_ = at(bare_message(e.what()), lines_.at(position == 0 ? 0 : position - 1));
        return false;
    }

private:
    std::size_t read() const { return static_cast<std::size_t>(read_up_to_ - text_.data()); }
    void mark() { mark_ = read(); }

    // The overflowing number whose stand-in starts the next token, if any.
    const Overflow* overflow_here() {
        // Entries before this token are passed over for good, and a match is used up as it is
        // returned, so the search never goes back.
        const std::size_t start = token_start();
        while (next_overflow_ < overflows_.size() && overflows_[next_overflow_].offset < start) ++next_overflow_;
        if (next_overflow_ < overflows_.size() && overflows_[next_overflow_].offset == start)
            return &overflows_[next_overflow_++];
        return nullptr;
    }

    std::size_t token_start() const {
        std::size_t i = mark_;
        while (i < text_.size() && is_separator(text_[i])) ++i;
        return i;
    }

    // The slot of the next value: the root, an array element or the value
    // of the key just read.
    Value& slot() {
        // The reference may dangle once the same array or object gets another member, so use it at
        // once or, as `open` does, only while the parent can't grow.
        if (open_.empty()) return root_;
        Value& parent = *open_.back();
        if (parent.kind_ == Value::Kind::Array) return parent.elements_.emplace_back();
        return parent.members_.back().value;
    }

    Value& add(Value::Kind kind) {
        // The position must be taken before `mark`, because the search for the token starts at the
        // old mark. In `[10, 20]` the bracket leaves the mark at 1, where 10 starts. The lexer
        // reads the comma to end that number, so the mark becomes 4, and skipping the blank puts
        // 20 at offset 5, column 6.
        Position p = lines_.at(token_start());
        mark();
        Value& v = slot();
        v.kind_ = kind;
        v.position_ = p;
        return v;
    }

    bool open(Value::Kind kind) {
        Position p = lines_.at(read() - 1);
        mark();
        // Checked before a slot is taken: with 128 containers open, the next one is refused. The
        // limit also bounds the recursion in `to_json`.
        if (open_.size() >= max_depth) {
            error_ = at("recursion limit exceeded", p);
            return false;
        }
        Value& v = slot();
        v.kind_ = kind;
        v.position_ = p;
        open_.push_back(&v);
        return true;
    }

    bool close() {
        open_.back()->end_ = lines_.at(read() - 1);
        mark();
        open_.pop_back();
        return true;
    }

    std::string_view text_;
    LineCounter lines_;
    const char* read_up_to_;
    // How far the parser had read at the previous event; `token_start` searches from here.
    std::size_t mark_ = 0;
    Value root_;
    std::vector<Value*> open_;  // parents of the next value; their own vectors do not grow meanwhile
    std::string error_;
    std::vector<Overflow> overflows_;  // in document order
    std::size_t next_overflow_ = 0;
};

Result<Value, std::string> parse(std::string_view bytes) {
    // nlohmann would skip the mark silently, so it has to be refused before parsing.
    if (bytes.substr(0, 3) == "\xEF\xBB\xBF") return Err{at("UTF-8 byte-order mark is not allowed", Position{})};
    std::vector<Overflow> overflows = find_overflows(bytes);
    // Declared outside the `if` because `bytes`, and through it the builder, may view this string
    // until the parse ends.
    std::string replaced;
    if (!overflows.empty()) {
        replaced.assign(bytes);
        // The length stays the same, so the offsets of later entries and all positions hold:
        // "1e400" becomes "0" and four blanks.
        for (const Overflow& o : overflows) replaced.replace(o.offset, o.text.size(), "0" + std::string(o.text.size() - 1, ' '));
        bytes = replaced;
    }
    Builder builder(bytes, std::move(overflows));
    CountingIterator first(bytes.data(), builder.read_up_to());
    CountingIterator last(bytes.data() + bytes.size(), builder.read_up_to());
    // `true` refuses anything but white space after the value, and `false` refuses comments.
    bool ok = nlohmann::json::sax_parse(first, last, &builder, nlohmann::json::input_format_t::json, true, false);
    if (!ok) {
        // Used when the parse stopped without the builder recording a message.
        if (builder.error().empty()) return Err{at("invalid JSON", Position{})};
        return Err{builder.error()};
    }
    // The tree owns its strings, so it doesn't depend on `bytes` any more.
    return std::move(builder.root());
}

// ---- Value ----

Object Value::object(std::string_view expected) const {
    if (kind_ != Kind::Object) fail_type(expected);
    // The object only points at this value, so the value must outlive it.
    return Object(*this);
}

const std::vector<Value>& Value::array() const {
    if (kind_ != Kind::Array) fail_type("a sequence");
    return elements_;
}

std::string Value::describe() const {
    switch (kind_) {
        case Kind::Null: return "null";
        case Kind::Boolean: return boolean_ ? "boolean `true`" : "boolean `false`";
        case Kind::Signed: return fmt::format("integer `{}`", signed_);
        case Kind::Unsigned: return fmt::format("integer `{}`", unsigned_);
        // Quotes the written form, so an overflowing number shows as 1e400 and not as infinity.
        case Kind::Float: return fmt::format("floating point `{}`", text_);
        case Kind::String: return fmt::format("string \"{}\"", text_);
        case Kind::Array: return "sequence";
        case Kind::Object: return "map";
    }
    return "value";
}

void Value::fail(std::string_view message) const { throw Error{at(message, position_)}; }

void Value::fail_type(std::string_view expected) const {
    fail(fmt::format("invalid type: {}, expected {}", describe(), expected));
}

void Value::fail_value(std::string_view expected) const {
    fail(fmt::format("invalid value: {}, expected {}", describe(), expected));
}

template <>
bool Value::get<bool>() const {
    if (kind_ != Kind::Boolean) fail_type("a boolean");
    return boolean_;
}

template <>
std::string Value::get<std::string>() const {
    if (kind_ != Kind::String) fail_type("a string");
    return text_;
}

template <>
double Value::get<double>() const {
    switch (kind_) {
        // Integers beyond 2^53 are rounded, not refused: 9007199254740993 reads as
        // 9007199254740992.
        case Kind::Signed: return static_cast<double>(signed_);
        case Kind::Unsigned: return static_cast<double>(unsigned_);
        case Kind::Float:
            if (!std::isfinite(float_)) fail_value("f64");
            return float_;
        default: fail_type("f64");
    }
}

template <>
float Value::get<float>() const {
    double d;
    switch (kind_) {
        case Kind::Signed: d = static_cast<double>(signed_); break;
        case Kind::Unsigned: d = static_cast<double>(unsigned_); break;
        case Kind::Float: d = float_; break;
        default: fail_type("f32");
    }
    // Numbers up to half a step above the largest float still round to it
    // (the shortest text of that float reads back as such a number).
    constexpr double float_overflow = 0x1.ffffffp+127;
    // Tested as a double, since casting a value outside float's range is undefined. Exactly half a
    // step above the largest float is refused too, because that tie rounds to infinity.
    if (!std::isfinite(d) || std::fabs(d) >= float_overflow) fail_value("f32");
    return static_cast<float>(d);
}

nlohmann::ordered_json Value::to_json() const {
    switch (kind_) {
        case Kind::Null: return nullptr;
        case Kind::Boolean: return boolean_;
        case Kind::Signed: return signed_;
        case Kind::Unsigned: return unsigned_;
        case Kind::Float:
            // A number beyond a double is kept by nobody.
            if (!std::isfinite(float_)) fail_value("a finite number");
            return float_;
        case Kind::String: return text_;
        case Kind::Array: {
            auto out = nlohmann::ordered_json::array();
            for (const auto& e : elements_) out.push_back(e.to_json());
            return out;
        }
        case Kind::Object: {
            auto out = nlohmann::ordered_json::object();
            // A repeated key overwrites the earlier value and keeps its place, so the last one
            // wins here, while `Object::find` fails on it.
            for (const auto& m : members_) out[m.key] = m.value.to_json();
            return out;
        }
    }
    return nullptr;
}

template <>
nlohmann::ordered_json Value::get<nlohmann::ordered_json>() const {
    return to_json();
}

template <>
nlohmann::json Value::get<nlohmann::json>() const {
    // Going through the ordered form changes the order: plain nlohmann::json sorts its keys.
    return nlohmann::json(to_json());
}

// ---- Object ----

const Value* Object::find(std::string_view key) const {
    const Value* found = nullptr;
    // The loop goes on after a match to notice a second one, and the error points at that second
    // key.
    for (const auto& m : value_->members_) {
        if (m.key != key) continue;
        if (found) throw Error{at(fmt::format("duplicate field `{}`", key), m.position)};
        found = &m.value;
    }
    return found;
}

const Value& Object::require(std::string_view key) const {
    const Value* v = find(key);
    // A missing key has no position of its own, so the closing brace is reported.
    if (!v) throw Error{at(fmt::format("missing field `{}`", key), value_->end_)};
    return *v;
}

// ---- Writing ----

nlohmann::ordered_json number(float value) {
    // Passed on unchanged, so that `write` refuses it with its own message.
    if (!std::isfinite(value)) return static_cast<double>(value);
    std::string shortest = text::shortest(value);
    double d = 0;
    // Reading the short text back as a double gives 0.4 for 0.4f; a plain cast would be written as
    // 0.4000000059604645.
    std::from_chars(shortest.data(), shortest.data() + shortest.size(), d);
    return d;
}

nlohmann::ordered_json number(double value) { return value; }

namespace {
// Goes through arrays and objects to any depth and stops at the first bad number. `write` needs
// this because nlohmann would write such a number as null without failing.
bool all_finite(const nlohmann::ordered_json& j) {
    if (j.is_number_float()) return std::isfinite(j.get<double>());
    if (j.is_structured()) {
        for (const auto& e : j) {
            if (!all_finite(e)) return false;
        }
    }
    return true;
}
}  // namespace

Result<std::string, std::string> write(const nlohmann::ordered_json& document, int indent) {
    if (!all_finite(document)) return Err{std::string("cannot write a non-finite number")};
    // `false` leaves non-ASCII characters unescaped. Without the replace handler, dump would throw
    // on invalid UTF-8.
    return document.dump(indent, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

}  // namespace json_reader
