/*
 * Handles text and numbers at byte level, with no locale involved. The UTF-8 side rests on one
 * validator: lead_of gives the limits of a sequence, valid_length checks it, and code_point
 * decodes only what passed, so the decoder and the white-space functions agree on what a character
 * is. The number side checks the grammar by hand and leaves the conversion to std::from_chars and
 * std::to_chars. The string_views returned are slices of the argument, so the caller's buffer must
 * outlive them.
 */
#include "base/text.hpp"

#include <algorithm>
#include <charconv>
#include <system_error>

namespace text {
namespace {

// Three bytes long, so text with single bad bytes grows when decoded.
constexpr std::string_view replacement = "\xEF\xBF\xBD";

bool in(unsigned char b, unsigned char lo, unsigned char hi) { return b >= lo && b <= hi; }

// Length and first-continuation range of a UTF-8 lead byte; length 0 for a
// byte that cannot start a sequence.
struct Lead {
    int length;
    unsigned char lo, hi;
};
// The narrowed ranges refuse sequences that are UTF-8 in shape only: E0 from A0 and F0 from 90
// keep out overlong forms, ED up to 9F keeps out surrogates, and F4 up to 8F keeps out values
// above U+10FFFF. ED must be tested before the E1 to EF range, which contains it.
Lead lead_of(unsigned char b) {
    if (b < 0x80) return {1, 0, 0};
    if (in(b, 0xC2, 0xDF)) return {2, 0x80, 0xBF};
    if (b == 0xE0) return {3, 0xA0, 0xBF};
    if (b == 0xED) return {3, 0x80, 0x9F};
    if (in(b, 0xE1, 0xEF)) return {3, 0x80, 0xBF};
    if (b == 0xF0) return {4, 0x90, 0xBF};
    if (in(b, 0xF1, 0xF3)) return {4, 0x80, 0xBF};
    if (b == 0xF4) return {4, 0x80, 0x8F};
    return {0, 0, 0};
}

// Length of the valid sequence at s[i], or 0 when invalid; the count of bytes
// that form the maximal invalid subpart goes to *bad.
int valid_length(std::string_view s, std::size_t i, std::size_t* bad) {
    auto b = static_cast<unsigned char>(s[i]);
    Lead lead = lead_of(b);
    if (lead.length == 1) return 1;
    if (lead.length == 0) {
        *bad = 1;
        return 0;
    }
    // For E2 82 41 the loop fails at k = 2, so two bytes are reported bad and the caller resumes
    // at 41, a character of its own. At least one byte is reported on each failure, which keeps
    // the callers' loops moving.
    for (int k = 1; k < lead.length; ++k) {
        std::size_t j = i + k;
        unsigned char lo = k == 1 ? lead.lo : 0x80, hi = k == 1 ? lead.hi : 0xBF;
        // A sequence cut off by the end of the text is invalid too; the bound is tested before the
        // byte is read.
        if (j >= s.size() || !in(static_cast<unsigned char>(s[j]), lo, hi)) {
            *bad = k;
            return 0;
        }
    }
    return lead.length;
}

// Needs a length that valid_length returned for the same position, as nothing is checked here. E2
// 82 AC gives 2 << 12 | 2 << 6 | 2C, which is U+20AC.
char32_t code_point(std::string_view s, std::size_t i, int length) {
    // Through unsigned char first: where char is signed, a byte from 0x80 up would otherwise be
    // sign-extended.
    auto b = [&](int k) { return static_cast<char32_t>(static_cast<unsigned char>(s[i + k])); };
    switch (length) {
        case 1: return b(0);
        case 2: return ((b(0) & 0x1F) << 6) | (b(1) & 0x3F);
        case 3: return ((b(0) & 0x0F) << 12) | ((b(1) & 0x3F) << 6) | (b(2) & 0x3F);
        default: return ((b(0) & 0x07) << 18) | ((b(1) & 0x3F) << 12) | ((b(2) & 0x3F) << 6) | (b(3) & 0x3F);
    }
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// The power of ten of the first non-zero digit of a well-formed decimal
// ("123" gives 2, "0.05" gives -2, "5e-3" gives -3); very negative for zero.
// The exponent saturates, so any length of digits stays in range.
std::int64_t decimal_magnitude(std::string_view s) {
    // Small enough that exponent * 10 + 9 and the final sum cannot overflow 64 bits.
    constexpr std::int64_t limit = std::int64_t{1} << 40;
    const std::size_t mantissa_end = std::min(s.find_first_of("eE"), s.size());
    // The power of ten of the digit being read: the digits before the point
    // count down from their number.
    std::int64_t place = static_cast<std::int64_t>(std::min(s.find('.'), mantissa_end)) - 1;
    std::int64_t first = -limit;  // that of the first non-zero digit
    // In "0.05" place starts at 0 and drops by one per digit, skipping the point, so the 5 is met
    // at -2.
    for (std::size_t i = 0; i < mantissa_end; ++i) {
        if (s[i] == '.') continue;
        if (s[i] != '0' && first == -limit) first = place;
        --place;
    }
    // A mantissa of zeros stays zero whatever the exponent says, as in "0e999".
    if (first == -limit) return -limit;
    std::int64_t exponent = 0;
    bool negative = false;
    // Without an exponent this starts past the end and does nothing. A "+" passes both tests
    // unnoticed.
    for (std::size_t i = mantissa_end + 1; i < s.size(); ++i) {
        if (s[i] == '-') negative = true;
        if (is_digit(s[i])) exponent = std::min(limit, exponent * 10 + (s[i] - '0'));
    }
    return first + (negative ? -exponent : exponent);
}

// Changes A to Z only, so the bytes of longer UTF-8 characters pass through untouched.
char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// The sizes are compared first because std::equal reads as many characters of b as a has.
bool equals_ignore_case(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return lower(x) == lower(y); });
}

}  // namespace

std::string decode_lossy(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    std::size_t i = 0;
    while (i < bytes.size()) {
        // Runs of ASCII (most paths are only that) are copied whole.
        std::size_t run = i;
        while (run < bytes.size() && static_cast<unsigned char>(bytes[run]) < 0x80) ++run;
        out.append(bytes.substr(i, run - i));
        i = run;
        // valid_length reads its first byte unchecked, so the end must be caught here.
        if (i == bytes.size()) break;
        std::size_t bad = 0;
        int n = valid_length(bytes, i, &bad);
        if (n > 0) {
            out.append(bytes.substr(i, n));
            i += n;
        } else {
            out.append(replacement);
            i += bad;
        }
    }
    return out;
}

bool is_white_space(char32_t c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
           c == 0x3000;
}

std::size_t white_space_length(std::string_view s, std::size_t i) {
    // A position at or past the end is allowed and gives 0.
    if (i >= s.size()) return 0;
    std::size_t bad = 0;
    int n = valid_length(s, i, &bad);
    return n > 0 && is_white_space(code_point(s, i, n)) ? static_cast<std::size_t>(n) : 0;
}

std::string_view trim(std::string_view s) {
    // Text that is all white space is already empty after this, and the backward loop does not
    // run.
    s = trim_start(s);
    std::size_t end = s.size();
    while (end > 0) {
        // Step back over continuation bytes to the start of the last character.
        std::size_t begin = end - 1;
        while (begin > 0 && end - begin < 4 && (static_cast<unsigned char>(s[begin]) & 0xC0) == 0x80) --begin;
        std::size_t bad = 0;
        int n = valid_length(s, begin, &bad);
        // The length test catches stray continuation bytes: in x, 20, 80 the step back lands on
        // the 20, whose length 1 does not reach the end, so nothing is trimmed.
        if (n == 0 || begin + n != end || !is_white_space(code_point(s, begin, n))) break;
        end = begin;
    }
    return s.substr(0, end);
}

std::string_view trim_start(std::string_view s) {
    std::size_t start = 0;
    while (start < s.size()) {
        std::size_t bad = 0;
        int n = valid_length(s, start, &bad);
        // An invalid byte counts as content and ends the trimming.
        if (n == 0 || !is_white_space(code_point(s, start, n))) break;
        start += n;
    }
    return s.substr(start);
}

// Steps by whole characters, since a byte such as A0 inside C3 A0 must not be taken for U+00A0.
std::size_t first_white_space(std::string_view s) {
    std::size_t i = 0;
    while (i < s.size()) {
        std::size_t bad = 0;
        int n = valid_length(s, i, &bad);
        if (n > 0 && is_white_space(code_point(s, i, n))) return i;
        i += n > 0 ? n : bad;
    }
    return std::string_view::npos;
}

std::vector<std::string_view> split_white_space(std::string_view s) {
    std::vector<std::string_view> parts;
    std::size_t i = 0, piece = 0;
    while (i < s.size()) {
        std::size_t bad = 0;
        int n = valid_length(s, i, &bad);
        if (n > 0 && is_white_space(code_point(s, i, n))) {
            // In "a  b" the second space finds i equal to piece, so no empty piece is stored; the
            // "b" is added after the loop.
            if (i > piece) parts.push_back(s.substr(piece, i - piece));
            i += n;
            piece = i;
        } else {
            i += n > 0 ? n : bad;
        }
    }
    if (piece < s.size()) parts.push_back(s.substr(piece));
    return parts;
}

std::optional<double> parse_decimal(std::string_view s) {
    std::size_t p = 0;
    bool negative = false;
    if (p < s.size() && (s[p] == '+' || s[p] == '-')) {
        negative = s[p] == '-';
        ++p;
    }
    std::string_view rest = s.substr(p);
    if (equals_ignore_case(rest, "inf") || equals_ignore_case(rest, "infinity"))
        return negative ? -std::numeric_limits<double>::infinity() : std::numeric_limits<double>::infinity();
    // The sign is dropped for "nan", while the infinities keep it.
    if (equals_ignore_case(rest, "nan")) return std::numeric_limits<double>::quiet_NaN();

    std::size_t digits = 0;
    while (p < s.size() && is_digit(s[p])) ++p, ++digits;
    if (p < s.size() && s[p] == '.') {
        ++p;
        while (p < s.size() && is_digit(s[p])) ++p, ++digits;
    }
    // Counts the digits on both sides of the point, so ".5" and "5." pass and "." fails.
    if (digits == 0) return std::nullopt;
    if (p < s.size() && (s[p] == 'e' || s[p] == 'E')) {
        ++p;
        if (p < s.size() && (s[p] == '+' || s[p] == '-')) ++p;
        std::size_t exponent_digits = 0;
        while (p < s.size() && is_digit(s[p])) ++p, ++exponent_digits;
        if (exponent_digits == 0) return std::nullopt;
    }
    // from_chars would stop quietly at trailing text; here it makes the whole input invalid.
    if (p != s.size()) return std::nullopt;

    // from_chars takes no "+" sign; the sign is applied afterwards.
    std::string_view body = s.substr(s.size() - rest.size());
    double value = 0;
    auto [ptr, ec] = std::from_chars(body.data(), body.data() + body.size(), value, std::chars_format::general);
    // from_chars leaves value unset in this case. "1e999" has magnitude 999 and becomes infinity,
    // "1e-999" has -999 and becomes 0.
    if (ec == std::errc::result_out_of_range) {
        // Too large or too small for a double: which one depends on the
        // digits as well as the exponent ("0.000…01" and "1000…0e-10").
        value = decimal_magnitude(body) > 0 ? std::numeric_limits<double>::infinity() : 0.0;
    } else if (ec != std::errc() || ptr != body.data() + body.size()) {
        return std::nullopt;
    }
    // Negating at the end also gives minus infinity for "-1e999" and negative zero for "-0".
    return negative ? -value : value;
}

std::optional<std::uint64_t> parse_unsigned(std::string_view s) {
    if (s.empty() || !is_digit(s.front())) return std::nullopt;
    std::uint64_t value = 0;
    auto [ptr, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
    // Refuses values above the 64-bit range through ec, and trailing characters such as the "x" of
    // "12x" through ptr.
    if (ec != std::errc() || ptr != s.data() + s.size()) return std::nullopt;
    return value;
}

std::optional<std::int64_t> parse_signed(std::string_view s) {
    std::string_view digits = s;
    if (!s.empty() && s.front() == '+') {
        s.remove_prefix(1);
        digits = s;
    } else if (!s.empty() && s.front() == '-') {
        // The minus stays in s for from_chars, so the lowest 64-bit value can be read. digits only
        // looks past the sign, which refuses "--5" and "+-5".
        digits = s.substr(1);
    }
    if (digits.empty() || !is_digit(digits.front())) return std::nullopt;
    std::int64_t value = 0;
    auto [ptr, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
    if (ec != std::errc() || ptr != s.data() + s.size()) return std::nullopt;
    return value;
}

std::vector<std::string_view> split_lines(std::string_view s) {
    std::vector<std::string_view> lines;
    std::size_t start = 0;
    while (start < s.size()) {
        std::size_t lf = s.find('\n', start);
        std::size_t end = lf == std::string_view::npos ? s.size() : lf;
        std::size_t cut = end;
        // The test of cut against start keeps an empty line from looking at the byte before it. A
        // carriage return at the end of the text, with no line feed after it, stays.
        if (lf != std::string_view::npos && cut > start && s[cut - 1] == '\r') --cut;
        lines.push_back(s.substr(start, cut - start));
        if (lf == std::string_view::npos) break;
        start = lf + 1;
    }
    return lines;
}

std::string escape_controls(std::string_view s) {
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(s.size());
    for (char c : s) {
        // Unsigned, so that bytes from 0x80 up do not compare as below 0x20 and UTF-8 characters
        // stay whole.
        const auto byte = static_cast<unsigned char>(c);
        if (c == '\n') out += "\\n";
        else if (c == '\r') out += "\\r";
        else if (c == '\t') out += "\\t";
        else if (byte < 0x20 || byte == 0x7F) {
            out += "\\x";
            out.push_back(hex[byte >> 4]);
            out.push_back(hex[byte & 0xF]);
        } else out.push_back(c);
    }
    return out;
}

namespace {
// A template so that a float is not widened: 0.4f gives "0.4", but as a double it would give
// "0.4000000059604645".
template <class F>
std::string shortest_of(F value) {
    char buffer[64];
    auto [ptr, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, ec == std::errc() ? ptr : buffer);
}
}  // namespace

std::string shortest(float value) { return shortest_of(value); }

std::string shortest(double value) { return shortest_of(value); }

std::string fixed(double value, int decimals) {
    // The largest double has 309 digits before the point, which leaves room for a sign, the point
    // and 89 decimals. A text that does not fit comes back empty.
    char buffer[400];
    auto [ptr, ec] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, decimals);
    return std::string(buffer, ec == std::errc() ? ptr : buffer);
}

bool starts_with_ignore_case(std::string_view s, std::string_view prefix) {
    return s.size() >= prefix.size() && equals_ignore_case(s.substr(0, prefix.size()), prefix);
}

bool contains_ignore_case(std::string_view haystack, std::string_view needle) {
    // Needed when both are empty: std::search would return begin, which is then also end, and the
    // answer would be false.
    if (needle.empty()) return true;
    auto it = std::search(haystack.begin(), haystack.end(), needle.begin(), needle.end(),
                          [](char x, char y) { return lower(x) == lower(y); });
    return it != haystack.end();
}

std::string shorten(std::string_view s, std::size_t characters) {
    // Also keeps characters - 1 below from wrapping around.
    if (characters == 0) return {};
    std::size_t count = 0;
    std::size_t cut = s.size();  // where the ellipsis goes
    for (std::size_t i = 0; i < s.size(); ++i) {
        if ((static_cast<unsigned char>(s[i]) & 0xC0) == 0x80) continue;  // inside a character
        // With a limit of 4, "abcdef" sets cut at "d" and returns "abc…" once the fifth character
        // is seen; "abcd" never gets there and returns whole.
        if (count == characters - 1) cut = i;
        if (++count > characters) return std::string(s.substr(0, cut)) + "…";
    }
    return std::string(s);
}

// The byte length does not change, so positions in the result hold for s as well.
std::string to_lower_ascii(std::string_view s) {
    std::string out(s);
    for (char& c : out) c = lower(c);
    return out;
}

}  // namespace text
