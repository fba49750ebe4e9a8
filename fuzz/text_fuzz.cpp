// The text helpers every reader leans on: lossy UTF-8 (checked against a
// decoder written from the table of well-formed sequences), Unicode white
// space and the lower-case mapping.
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "base/text.hpp"
#include "support/fuzz_support.hpp"

namespace {

// Length of the well-formed sequence at s[i], or 0; `bad` is then the length
// of its maximal invalid subpart (at least 1).
std::size_t well_formed(std::string_view s, std::size_t i, std::size_t& bad) {
    auto at = [&](std::size_t k) { return static_cast<unsigned char>(s[i + k]); };
    const unsigned char lead = at(0);
    std::size_t length = 0;
    unsigned char low = 0x80, high = 0xBF;  // range of the second byte
    if (lead < 0x80) return 1;
    if (lead >= 0xC2 && lead <= 0xDF) length = 2;
    else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0) low = 0xA0;
        if (lead == 0xED) high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0) low = 0x90;
        if (lead == 0xF4) high = 0x8F;
    } else {
        bad = 1;
        return 0;
    }
    for (std::size_t k = 1; k < length; ++k) {
        if (i + k >= s.size()) {
            bad = k;
            return 0;
        }
        const unsigned char b = at(k);
        const bool fits = k == 1 ? (b >= low && b <= high) : (b >= 0x80 && b <= 0xBF);
        if (!fits) {
            bad = k;
            return 0;
        }
    }
    return length;
}

std::string reference_decode(std::string_view s) {
    std::string out;
    for (std::size_t i = 0; i < s.size();) {
        std::size_t bad = 0;
        if (std::size_t n = well_formed(s, i, bad)) {
            out.append(s.substr(i, n));
            i += n;
        } else {
            out.append("\xEF\xBF\xBD");
            i += bad;
        }
    }
    return out;
}

bool is_ascii(std::string_view s) {
    for (char c : s)
        if (static_cast<unsigned char>(c) >= 0x80) return false;
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view bytes = fuzz::as_text(data, size);

    const std::string decoded = text::decode_lossy(bytes);
    fuzz::require(decoded == reference_decode(bytes), "each maximal invalid subpart becomes one U+FFFD", decoded);
    fuzz::require(text::decode_lossy(decoded) == decoded, "decoded text is valid UTF-8");
    fuzz::require(text::to_utf8(text::to_utf32(bytes)) == decoded, "characters and back give the decoded text");

    const std::string lower = text::to_lower(bytes);
    fuzz::require(text::decode_lossy(lower) == lower, "lower-case text is valid UTF-8", lower);
    fuzz::require(text::to_lower(lower) == lower, "lower case of lower case changes nothing", lower);
    if (is_ascii(bytes)) fuzz::require(lower == text::to_lower_ascii(bytes), "ASCII lower-cases the same both ways");
    fuzz::require(text::to_lower_ascii(bytes).size() == bytes.size(), "the ASCII lower case keeps every byte");
    const std::size_t half = bytes.size() / 2;
    fuzz::require(text::starts_with_ignore_case(bytes, text::to_lower_ascii(bytes.substr(0, half))),
                  "text starts with its own lower-cased beginning");
    fuzz::require(text::contains_ignore_case(bytes, text::to_lower_ascii(bytes.substr(half / 2, half))),
                  "text contains its own lower-cased middle");

    const std::string_view trimmed = text::trim(bytes);
    fuzz::require(text::trim(trimmed) == trimmed, "trimmed text has no white space at its ends");
    fuzz::require(text::white_space_length(trimmed, 0) == 0, "trimmed text does not start with white space");
    for (std::string_view word : text::split_white_space(bytes)) {
        fuzz::require(!word.empty(), "split gives no empty word");
        fuzz::require(text::first_white_space(word) == std::string_view::npos, "a word holds no white space", word);
    }

    // A decimal that reads has the value the C library gives it ("C" locale:
    // nothing here sets another), out of range included.
    // The words "inf", "infinity" and "nan" are left out.
    auto value = text::parse_decimal(bytes);
    if (value && bytes.find_first_of("iInN") == std::string_view::npos) {
        const std::string copy(bytes);
        const double expected = std::strtod(copy.c_str(), nullptr);
        fuzz::require(*value == expected && std::signbit(*value) == std::signbit(expected),
                      "a decimal reads to its nearest double", copy);
    }

    // Any eight bytes as a number: its shortest text reads back to it.
    if (size >= sizeof(double)) {
        double value;
        std::memcpy(&value, data, sizeof value);
        const std::string shortest = text::shortest(value);
        const auto back = text::parse_decimal(shortest);
        fuzz::require(bool(back), "the shortest text of a number reads", shortest);
        fuzz::require(std::isnan(value) ? std::isnan(*back) : *back == value, "the shortest text reads back equal",
                      shortest);
    }
    return 0;
}
