/*
 * Converts between UTF-8 and UTF-32 without ever reporting an error. to_utf32 first cleans its
 * input with decode_lossy and then decodes without checks, while to_utf8 encodes one value at a
 * time through append_code_point. Bad bytes and bad code points both become U+FFFD.
 */
#include "base/text.hpp"

namespace text {

std::u32string to_utf32(std::string_view s) {
    // After the lossy decode every sequence is well formed.
    std::string valid = decode_lossy(s);
    std::u32string out;
    out.reserve(valid.size());
    std::size_t i = 0;
    while (i < valid.size()) {
        auto b = [&](std::size_t k) { return static_cast<char32_t>(static_cast<unsigned char>(valid[i + k])); };
        // The lead byte alone decides the length, and b never reads past the end, because valid
        // holds complete sequences. C3 A9 gives 3 << 6 | 29, which is U+00E9.
        char32_t lead = b(0);
        if (lead < 0x80) {
            out.push_back(lead);
            i += 1;
        } else if (lead < 0xE0) {
            out.push_back(((lead & 0x1F) << 6) | (b(1) & 0x3F));
            i += 2;
        } else if (lead < 0xF0) {
            out.push_back(((lead & 0x0F) << 12) | ((b(1) & 0x3F) << 6) | (b(2) & 0x3F));
            i += 3;
        } else {
            out.push_back(((lead & 0x07) << 18) | ((b(1) & 0x3F) << 12) | ((b(2) & 0x3F) << 6) | (b(3) & 0x3F));
            i += 4;
        }
    }
    return out;
}

void append_code_point(std::string& out, char32_t c) {
    // Surrogates and values above U+10FFFF have no UTF-8 form; the replacement then takes the
    // three-byte branch.
    if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) c = 0xFFFD;
    if (c < 0x80) {
        out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (c >> 6)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (c >> 12)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (c >> 18)));
        out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
}

std::string to_utf8(std::u32string_view s) {
    std::string out;
    // A lower bound, as each character takes one to four bytes.
    out.reserve(s.size());
    for (char32_t c : s) append_code_point(out, c);
    return out;
}

}  // namespace text
