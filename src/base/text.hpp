// Text and number helpers shared by every module: lossy UTF-8, Unicode
// white space, the strict decimal reader, line splitting, and number text
// that no locale can change.
#pragma once

#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace text {

// Decodes UTF-8, replacing each maximal invalid subpart by one U+FFFD.
std::string decode_lossy(std::string_view bytes);

// Unicode White_Space.
bool is_white_space(char32_t c);

// Byte length of the white-space character at s[i]; 0 when s[i] does not
// start one (an invalid sequence is no white space).
std::size_t white_space_length(std::string_view s, std::size_t i);

// Removes leading and trailing Unicode white space (the text is UTF-8).
std::string_view trim(std::string_view s);

// Removes leading Unicode white space.
std::string_view trim_start(std::string_view s);

// Byte position of the first Unicode white-space character; npos when none.
std::size_t first_white_space(std::string_view s);

// Splits at Unicode white space, dropping empty pieces.
std::vector<std::string_view> split_white_space(std::string_view s);

// Reads a decimal number: optional sign, digits with an optional point
// (digits on at least one side), optional exponent; also "inf", "infinity"
// and "nan" in any case with an optional sign. Nothing else, no white space.
std::optional<double> parse_decimal(std::string_view s);

// Reads a whole unsigned decimal integer (digits only).
std::optional<std::uint64_t> parse_unsigned(std::string_view s);
// Reads a whole signed decimal integer (optional "-" or "+", then digits).
std::optional<std::int64_t> parse_signed(std::string_view s);

// Splits at line feeds; one carriage return before a line feed is removed.
// A final line feed does not start an empty line.
std::vector<std::string_view> split_lines(std::string_view s);

// The text on one line: line feed, carriage return and tab become the two
// characters \n, \r and \t; other control bytes (below 0x20, 0x7F) \xNN.
std::string escape_controls(std::string_view s);

// The characters of UTF-8 text (invalid bytes read as U+FFFD), and back.
std::u32string to_utf32(std::string_view s);
std::string to_utf8(std::u32string_view s);
void append_code_point(std::string& out, char32_t c);

// Shortest text that reads back to the same value ("0.4", "25", "1e-07").
std::string shortest(float value);
std::string shortest(double value);
// Fixed notation with the given number of decimals.
std::string fixed(double value, int decimals);

// At most `characters` characters of UTF-8 text; a longer text is cut at a
// character boundary and ends in "…" (which counts as one of them).
std::string shorten(std::string_view s, std::size_t characters);

bool starts_with_ignore_case(std::string_view s, std::string_view prefix);
bool contains_ignore_case(std::string_view haystack, std::string_view needle);
std::string to_lower_ascii(std::string_view s);
// Full Unicode lower-case mapping of UTF-8 text (invalid bytes become U+FFFD).
std::string to_lower(std::string_view s);

}  // namespace text

namespace numeric {

// Saturating conversion of a double to an integer type; NaN gives 0.
template <class I>
I saturate(double v) {
    static_assert(std::is_integral_v<I>);
    if (std::isnan(v)) return 0;
    constexpr double lo = static_cast<double>(std::numeric_limits<I>::min());
    // max()+1 is a power of two and exact as a double.
    constexpr double hi_exclusive = static_cast<double>(std::numeric_limits<I>::max() / 2 + 1) * 2.0;
    if (v <= lo) return std::numeric_limits<I>::min();
    if (v >= hi_exclusive) return std::numeric_limits<I>::max();
    return static_cast<I>(v);
}

}  // namespace numeric
