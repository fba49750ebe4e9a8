/*
 * Loads font files through FreeType into typefaces whose metrics are plain tables, and decodes
 * font name tables. fonts::load looks in the cache, reads the file, builds the tables, chooses a
 * name and only then publishes the finished object; the mutex covers just the lookup and the
 * insertion. Measuring adds up advances and kerning as whole font units and divides by
 * units_per_em at the end. The name parsing works on raw bytes without FreeType, so the scan of
 * installed fonts can use it too.
 */
#include "engine/fonts/fonts.hpp"

#include <map>
#include <memory>
#include <mutex>

#include <fmt/core.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_ADVANCES_H
#include FT_TRUETYPE_TABLES_H
#include FT_TRUETYPE_TAGS_H

#include "platform/path.hpp"
#include "platform/read_file.hpp"
#include "base/text.hpp"

namespace {

// FreeType's own messages for its error codes.
#undef FTERRORS_H_
// FreeType's error header is a list of macros. With these definitions it expands into the
// initialiser of the array below; its include guard is undefined first because the header may
// already have been read with the plain definitions.
#define FT_ERRORDEF(e, v, s) {e, s},
#define FT_ERROR_START_LIST {
#define FT_ERROR_END_LIST {0, nullptr}};
const struct {
    int code;
    const char* message;
} freetype_errors[] =
#include FT_ERRORS_H

std::string freetype_message(FT_Error error) {
    // The message test skips the list's closing entry, which has code 0 and a null text.
    for (const auto& e : freetype_errors)
        if (e.message && e.code == error) return e.message;
    return fmt::format("FreeType error {}", error);
}

std::string display(const std::filesystem::path& path) { return text::decode_lossy(platform::path_to_utf8(path)); }

// Big-endian; the caller must make sure that two bytes exist at `at`.
std::uint16_t u16(std::string_view b, std::size_t at) {
    return static_cast<std::uint16_t>((static_cast<unsigned char>(b[at]) << 8) | static_cast<unsigned char>(b[at + 1]));
}

// Candidate pairs of the kern table's horizontal pair lists. Their values are
// asked of FreeType, which reads this table the way drawtext does.
std::vector<std::pair<std::uint16_t, std::uint16_t>> kern_pairs(std::string_view table) {
    std::vector<std::pair<std::uint16_t, std::uint16_t>> pairs;
    if (table.size() < 4 || u16(table, 0) != 0) return pairs;  // only the version-0 layout
    std::size_t subtables = u16(table, 2);
    std::size_t at = 4;
    // A subtable header is 6 bytes: version, length and coverage.
    for (std::size_t i = 0; i < subtables && at + 6 <= table.size(); ++i) {
        std::size_t length = u16(table, at + 2);
        std::uint16_t coverage = u16(table, at + 4);
        std::size_t body = at + 6;
        // The high byte of the coverage is the format, and 0 is the plain pair list. Its body has
        // 8 bytes of counts and search fields, then 6 bytes per pair: left glyph, right glyph,
        // value.
        if ((coverage >> 8) == 0 && body + 8 <= table.size()) {
            std::size_t count = u16(table, body);
            // The 16-bit subtable length overflows in big tables: bound the
            // pairs by the table's end instead.
            for (std::size_t k = 0, p = body + 8; k < count && p + 6 <= table.size(); ++k, p += 6)
                pairs.emplace_back(u16(table, p), u16(table, p + 2));
        }
        // A length below 6 can't even cover the subtable's header, and 0 would keep the loop on
        // the same subtable.
        if (length < 6) break;
        at += length;
    }
    return pairs;
}

std::optional<std::string> sfnt_table(FT_Face face, FT_ULong tag) {
    FT_ULong length = 0;
    // With a null buffer FreeType only reports the table's length; the second call fills a string
    // of that size.
    if (FT_Load_Sfnt_Table(face, tag, 0, nullptr, &length) != 0 || length == 0) return std::nullopt;
    std::string table(length, '\0');
    if (FT_Load_Sfnt_Table(face, tag, 0, reinterpret_cast<FT_Byte*>(table.data()), &length) != 0) return std::nullopt;
    return table;
}

// Builds the measuring tables; false when the face can't give them.
bool build_face(FT_Face face, Typeface::Face& out) {
    if (face->num_glyphs <= 0) return false;
    std::vector<FT_Fixed> advances(static_cast<std::size_t>(face->num_glyphs));
    // FT_LOAD_NO_SCALE returns the advances in font units, the unit of the kerning and line
    // metrics below.
    if (FT_Get_Advances(face, 0, static_cast<FT_UInt>(face->num_glyphs), FT_LOAD_NO_SCALE, advances.data()) != 0)
        return false;
    out.advances.assign(advances.begin(), advances.end());

    // Without a Unicode character map the glyph table stays empty and every character measures as
    // glyph 0.
    if (face->charmap && face->charmap->encoding == FT_ENCODING_UNICODE) {
        FT_UInt glyph = 0;
        FT_ULong c = FT_Get_First_Char(face, &glyph);
        // FreeType sets the glyph to 0 when the map is empty or has no further characters, which
        // ends the loop.
        while (glyph != 0) {
            out.glyphs.emplace(static_cast<char32_t>(c), glyph);
            c = FT_Get_Next_Char(face, c, &glyph);
        }
    }

    if (FT_HAS_KERNING(face)) {
        if (auto table = sfnt_table(face, TTAG_kern)) {
            for (auto [left, right] : kern_pairs(*table)) {
                FT_Vector delta{};
                // Pairs without kerning are left out because a failed lookup already gives 0. The
                // key holds the left glyph in the upper 32 bits: left 1, right 5 becomes
                // 4294967301.
                if (FT_Get_Kerning(face, left, right, FT_KERNING_UNSCALED, &delta) == 0 && delta.x != 0)
                    out.kerning.emplace((std::uint64_t{left} << 32) | right, static_cast<std::int32_t>(delta.x));
            }
        }
    }

    out.ascender = face->ascender;
    out.descender = face->descender;
    // FreeType's height is the distance between baselines. With ascender 1900, descender -500 and
    // height 2500 the gap is 100, and line_em adds the three up to 2500 again.
    out.line_gap = face->height - (face->ascender - face->descender);
    return true;
}

// Closes the library on each way out of load, including the early error returns.
struct Library {
    FT_Library handle = nullptr;
    ~Library() {
        if (handle) FT_Done_FreeType(handle);
    }
};
struct FaceHandle {
    FT_Face handle = nullptr;
    ~FaceHandle() {
        if (handle) FT_Done_Face(handle);
    }
};

// Never freed: a detached thread may still look typefaces up at exit.
struct Cache {
    std::mutex mutex;
    // Keyed by the path as given, so two spellings of one file make two typefaces. The map's
    // pointers are never deleted, which is what lets callers keep them.
    std::map<std::filesystem::path, const Typeface*> loaded;
};
Cache& cache() {
    static Cache* instance = new Cache;
    return *instance;
}

// Platform 0 is Unicode, and platform 3 is Windows with its symbol (0) and basic Unicode (1)
// encodings. Their text is UTF-16BE, the one form that name_of can decode.
bool is_unicode_record(const fonts::NameRecord& r) {
    return r.platform_id == 0 || (r.platform_id == 3 && (r.encoding_id == 0 || r.encoding_id == 1));
}

// Strict: an odd length or an unpaired surrogate rejects the whole string, and name_of goes on to
// the next record.
std::optional<std::string> decode_utf16be(std::string_view bytes) {
    if (bytes.size() % 2 != 0) return std::nullopt;
    std::string out;
    for (std::size_t i = 0; i < bytes.size(); i += 2) {
        char32_t unit = u16(bytes, i);
        if (unit >= 0xDC00 && unit <= 0xDFFF) return std::nullopt;
        if (unit >= 0xD800 && unit <= 0xDBFF) {
            if (i + 4 > bytes.size()) return std::nullopt;
            char32_t low = u16(bytes, i + 2);
            if (low < 0xDC00 || low > 0xDFFF) return std::nullopt;
            // Joins a surrogate pair: D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600. The
            // extra step of 2 below skips the low half.
            unit = 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
            i += 2;
        }
        text::append_code_point(out, unit);
    }
    return out;
}

// A Windows English (United States) record wins; otherwise the first usable one.
std::optional<std::string> name_of(const std::vector<fonts::NameRecord>& records, std::uint16_t id) {
    std::optional<std::string> first;
    for (const auto& r : records) {
        if (r.name_id != id || !is_unicode_record(r)) continue;
        auto decoded = decode_utf16be(r.bytes);
        if (!decoded) continue;
        std::string_view trimmed = text::trim(*decoded);
        // A blank name counts as absent, so face_name can fall back to another record.
        if (trimmed.empty()) continue;
        if (r.platform_id == 3 && r.language_id == 1033) return std::string(trimmed);
        if (!first) first = std::string(trimmed);
    }
    return first;
}

}  // namespace

std::uint32_t Typeface::glyph(char32_t c) const {
    auto it = face.glyphs.find(c);
    return it == face.glyphs.end() ? 0 : it->second;
}

std::int32_t Typeface::advance(std::uint32_t glyph) const {
    // A glyph number beyond the table counts as width 0.
    return glyph < face.advances.size() ? face.advances[glyph] : 0;
}

std::int32_t Typeface::kerning(std::uint32_t left, std::uint32_t right) const {
    if (face.kerning.empty()) return 0;
    auto it = face.kerning.find((std::uint64_t{left} << 32) | right);
    return it == face.kerning.end() ? 0 : it->second;
}

std::int64_t Typeface::measure_units(std::u32string_view text) const {
    std::int64_t total = 0;
    std::uint32_t previous = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        std::uint32_t g = glyph(text[i]);
        total += advance(g);
        // The first character has no left neighbour; without this test it would be kerned against
        // glyph 0.
        if (i > 0) total += kerning(previous, g);
        previous = g;
    }
    return total;
}

float Typeface::em(std::int64_t units) const {
    // Divides in double because a float can't hold large unit sums exactly. With 2000 units per
    // em, 2500 units give 1.25.
    return static_cast<float>(static_cast<double>(units) / units_per_em);
}

float Typeface::measure_em(std::u32string_view text) const { return em(measure_units(text)); }

float Typeface::measure_em(std::string_view text) const { return measure_em(text::to_utf32(text)); }

float Typeface::line_em() const {
    return static_cast<float>(face.ascender - face.descender + face.line_gap) / units_per_em;
}

float Typeface::ascent_em() const { return static_cast<float>(face.ascender) / units_per_em; }

std::string Typeface::ffmpeg_path() const {
    std::string s = key();
    for (char& c : s)
        if (c == '\\') c = '/';
    return s;
}

std::string Typeface::key() const { return display(path); }

namespace fonts {

Result<const Typeface*, std::string> load(const std::filesystem::path& path) {
    Cache& c = cache();
    {
        // The lock is dropped before the file is read, so a slow font doesn't hold up other
        // lookups. The price is that two threads may load the same path at once, which the
        // insertion at the end settles.
        std::lock_guard lock(c.mutex);
        auto it = c.loaded.find(path);
        if (it != c.loaded.end()) return it->second;
    }
    std::string shown = display(path);
    // The path goes into a double-quoted command argument.
    if (shown.find('"') != std::string::npos)
        return Err(fmt::format("{} can't be used as a font: its path contains a double quote — rename the file or its folder",
                               shown));

    auto bytes = platform::read_whole_file(path, platform::max_font_bytes);
    if (!bytes) return Err(fmt::format("couldn't read {}: {}", shown, bytes.error().text()));

    auto typeface = std::make_unique<Typeface>();
    // FreeType reads a memory face in place, so the bytes must already be where they will stay
    // while the face is open.
    typeface->data = std::move(bytes.value());
    typeface->path = path;

    // One library per load: FreeType objects are not shared between threads,
    // and nothing of FreeType is kept once the tables are built.
    Library library;
    if (FT_Error error = FT_Init_FreeType(&library.handle))
        return Err(fmt::format("{} isn't a font ffmpeg can use: {}", shown, freetype_message(error)));
    // Declared after the library and the typeface so that it is destroyed before both: closing the
    // library first would free the face, and the face still refers to the typeface's bytes.
    FaceHandle face;
    if (FT_Error error = FT_New_Memory_Face(library.handle, typeface->data.data(),
                                            static_cast<FT_Long>(typeface->data.size()), 0, &face.handle))
        return Err(fmt::format("{} isn't a font ffmpeg can use: {}", shown, freetype_message(error)));

    std::optional<std::string> name;
    if (auto table = sfnt_table(face.handle, TTAG_name))
        if (auto records = parse_name_table(*table)) name = face_name(*records);
    // Without a usable name table the file name without its extension serves as the display name.
    if (!name) {
        name = display(path.stem());
    }
    typeface->name = std::move(*name);

    // FreeType also opens bitmap-only formats (BDF, PCF), which have no em
    // to measure in; the reason reads like the parser's own failures.
    if (face.handle->units_per_EM == 0 || !build_face(face.handle, typeface->face))
        return Err(fmt::format("{} isn't a font ffmpeg can use: InvalidFont", shown));
    typeface->units_per_em = static_cast<float>(face.handle->units_per_EM);

    std::lock_guard lock(c.mutex);
    // The unique_ptr keeps ownership until the insertion has succeeded; if another thread was
    // first, ours is deleted on return.
    auto [it, inserted] = c.loaded.try_emplace(path, typeface.get());
    if (inserted) return typeface.release();
    // Another thread loaded it meanwhile; ours was never handed out.
    return it->second;
}

// The header is 6 bytes (format, record count, start of the texts), followed by 12 bytes per
// record, so 3 records need at least 42 bytes.
std::optional<std::vector<NameRecord>> parse_name_table(std::string_view table) {
    if (table.size() < 6) return std::nullopt;
    std::size_t count = u16(table, 2);
    std::size_t strings = u16(table, 4);
    if (6 + 12 * count > table.size()) return std::nullopt;
    std::vector<NameRecord> records;
    for (std::size_t i = 0; i < count; ++i) {
        std::size_t at = 6 + 12 * i;
        std::size_t length = u16(table, at + 8);
        // A record's text offset counts from the start of the text area: area 42 plus offset 10
        // gives 52. The sum is wider than 16 bits and can't wrap before the bounds check.
        std::size_t start = strings + u16(table, at + 10);
        if (start + length > table.size()) continue;
        records.push_back({u16(table, at), u16(table, at + 2), u16(table, at + 4), u16(table, at + 6),
                           std::string(table.substr(start, length))});
    }
    return records;
}

// Name 4 is the full name. Names 16 and 17, the typographic family and subfamily, are preferred to
// 1 and 2, the older pair.
std::optional<std::string> face_name(const std::vector<NameRecord>& records) {
    if (auto full = name_of(records, 4)) return full;
    auto family = name_of(records, 16);
    if (!family) family = name_of(records, 1);
    if (!family) return std::nullopt;
    auto subfamily = name_of(records, 17);
    if (!subfamily) subfamily = name_of(records, 2);
    // The size test turns the prefix test into a comparison of the whole word, so "Regular
    // Condensed" is still appended.
    if (!subfamily || (subfamily->size() == 7 && text::starts_with_ignore_case(*subfamily, "regular"))) return family;
    return *family + " " + *subfamily;
}

}  // namespace fonts
