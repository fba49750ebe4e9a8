/*
 * Converts between UTF-8 and the UTF-16 of Windows paths without throwing on malformed text. A
 * code point above U+FFFF takes two units there, a high surrogate followed by a low one; a
 * surrogate outside such a pair stands for no character. path_to_utf8 replaces it, while
 * is_unicode_path reports it.
 */
#include "platform/path.hpp"

#include "base/text.hpp"

namespace platform {

namespace {
bool is_high(char32_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool is_low(char32_t c) { return c >= 0xDC00 && c <= 0xDFFF; }
}  // namespace

std::filesystem::path path_from_utf8(std::string_view text) {
    // Valid UTF-8 first, so the conversion to UTF-16 cannot throw.
    std::string valid = text::decode_lossy(text);
    // The char8_t string makes the path constructor read UTF-8; a plain char string would be read
    // in the system's code page.
    return std::filesystem::path(std::u8string(valid.begin(), valid.end()));
}

std::string path_to_utf8(const std::filesystem::path& path) {
    // By hand: a lone surrogate becomes U+FFFD instead of an exception.
    const std::wstring& wide = path.native();
    std::string out;
    for (std::size_t i = 0; i < wide.size(); ++i) {
        char32_t c = static_cast<char16_t>(wide[i]);
        if (is_high(c) && i + 1 < wide.size() && is_low(static_cast<char16_t>(wide[i + 1]))) {
            // U+1F600 is stored as D83D DE00: 0x3D shifted by 10 is 0xF400, and adding 0x200 and
            // 0x10000 gives 0x1F600.
            c = 0x10000 + ((c - 0xD800) << 10) + (static_cast<char16_t>(wide[i + 1]) - 0xDC00);
            ++i;
        } else if (is_high(c) || is_low(c)) {
            c = 0xFFFD;
        }
        text::append_code_point(out, c);
    }
    return out;
}

bool is_unicode_path(const std::filesystem::path& path) {
    const std::wstring& wide = path.native();
    for (std::size_t i = 0; i < wide.size(); ++i) {
        char32_t c = static_cast<char16_t>(wide[i]);
        if (is_high(c)) {
            if (i + 1 >= wide.size() || !is_low(static_cast<char16_t>(wide[i + 1]))) return false;
            ++i;
        } else if (is_low(c)) {
            return false;
        }
    }
    return true;
}

}  // namespace platform
