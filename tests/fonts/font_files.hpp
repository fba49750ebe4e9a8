// Real fonts of the test machine and altered copies of them.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>

#include "engine/fonts/fonts.hpp"

namespace font_files {

inline const std::filesystem::path open_sans = "/usr/share/fonts/truetype/open-sans/OpenSans-Regular.ttf";
inline const std::filesystem::path dejavu_sans = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
inline const std::filesystem::path dejavu_mono = "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf";

inline std::uint32_t get32(const std::string& b, std::size_t at) {
    std::uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v = (v << 8) | static_cast<unsigned char>(b[at + i]);
    return v;
}
inline void put32(std::string& b, std::size_t at, std::uint32_t v) {
    for (int i = 3; i >= 0; --i, v >>= 8) b[at + i] = static_cast<char>(v & 0xFF);
}
inline std::uint16_t get16(const std::string& b, std::size_t at) {
    return static_cast<std::uint16_t>((static_cast<unsigned char>(b[at]) << 8) | static_cast<unsigned char>(b[at + 1]));
}
inline void put16(std::string& b, std::size_t at, std::uint16_t v) {
    b[at] = static_cast<char>(v >> 8);
    b[at + 1] = static_cast<char>(v & 0xFF);
}

// Byte position of a table's record in the table directory of a plain font.
inline std::size_t table_record(const std::string& font, const char* tag) {
    std::size_t tables = get16(font, 4);
    for (std::size_t i = 0; i < tables; ++i)
        if (font.compare(12 + 16 * i, 4, tag) == 0) return 12 + 16 * i;
    return std::string::npos;
}

// A one-font collection: a collection header before the font, and every
// table offset moved by its size, as offsets count from the file's start.
inline std::string as_collection(const std::string& font) {
    std::string header("ttcf\x00\x01\x00\x00\x00\x00\x00\x01\x00\x00\x00\x10", 16);
    std::string out = header + font;
    std::size_t tables = get16(font, 4);
    for (std::size_t i = 0; i < tables; ++i) {
        std::size_t at = 16 + 12 + 16 * i + 8;
        put32(out, at, get32(out, at) + 16);
    }
    return out;
}

// Calls `change` with the byte position of each name record.
inline std::string with_name_records(std::string font, const std::function<void(std::string&, std::size_t record,
                                                                                   std::size_t strings)>& change) {
    std::size_t name = get32(font, table_record(font, "name") + 8);
    std::size_t count = get16(font, name + 2);
    std::size_t strings = name + get16(font, name + 4);
    for (std::size_t i = 0; i < count; ++i) change(font, name + 6 + 12 * i, strings);
    return font;
}

// Text as UTF-16BE, the way name records hold it.
inline std::string utf16be(std::u16string_view s) {
    std::string out;
    for (char16_t c : s) {
        out.push_back(static_cast<char>(c >> 8));
        out.push_back(static_cast<char>(c & 0xFF));
    }
    return out;
}

inline fonts::NameRecord record(std::uint16_t platform, std::uint16_t encoding, std::uint16_t language,
                                std::uint16_t id, std::u16string_view text) {
    return {platform, encoding, language, id, utf16be(text)};
}

}  // namespace font_files
