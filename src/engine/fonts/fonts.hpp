// Typefaces for text overlays and the installed fonts. A typeface is loaded
// once per path and lives for the whole process, so it is handed around as a
// plain pointer that never dangles; its metrics are tables built at load and
// are read without any lock.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "base/result.hpp"
#include "engine/ports/font_definitions.hpp"

// One loaded font file (the first face of a collection).
struct Typeface {
    // What measuring needs, in font units.
    struct Face {
        std::unordered_map<char32_t, std::uint32_t> glyphs;        // Unicode character -> glyph
        std::vector<std::int32_t> advances;                        // horizontal advance per glyph
        std::unordered_map<std::uint64_t, std::int32_t> kerning;   // (left << 32 | right) -> kern-table kerning
        std::int32_t ascender = 0;
        std::int32_t descender = 0;  // negative below the baseline
        std::int32_t line_gap = 0;
    };

    Face face;
    std::vector<unsigned char> data;  // the file's bytes, for the interface's own font atlas
    std::string name;                 // display name
    std::filesystem::path path;       // as given to fonts::load
    float units_per_em = 1.0f;

    // Glyph 0 (the missing glyph) for a character the font lacks.
    std::uint32_t glyph(char32_t c) const;
    std::int32_t advance(std::uint32_t glyph) const;
    std::int32_t kerning(std::uint32_t left, std::uint32_t right) const;

    // Advances plus pair kerning, in font units. No shaping or ligatures.
    std::int64_t measure_units(std::u32string_view text) const;
    float measure_em(std::string_view text) const;
    float measure_em(std::u32string_view text) const;
    float em(std::int64_t units) const;

    float line_em() const;
    float ascent_em() const;

    // The path for drawtext's fontfile option: backslashes become "/".
    std::string ffmpeg_path() const;
    // The path as text, for registering the face with the interface.
    std::string key() const;

    bool operator==(const Typeface& other) const { return path == other.path; }
};

// An installed font as the font picker lists it.
struct SystemFont {
    std::string name;
    std::filesystem::path path;
    bool operator==(const SystemFont&) const = default;
};

namespace fonts {

// One record of a font's name table, its text still encoded.
struct NameRecord {
    std::uint16_t platform_id = 0;
    std::uint16_t encoding_id = 0;
    std::uint16_t language_id = 0;
    std::uint16_t name_id = 0;
    std::string bytes;
};

// Loads a font file once per path; later calls return the same object.
// Errors are ready-to-show sentences; a failed load caches nothing.
Result<const Typeface*, std::string> load(const std::filesystem::path& path);

// The records of a raw name table; none when the table is malformed.
// Records whose text lies outside the table are left out.
std::optional<std::vector<NameRecord>> parse_name_table(std::string_view table);

// The display name a face's name table gives: the full name, else the family
// with its subfamily unless that is "Regular".
std::optional<std::string> face_name(const std::vector<NameRecord>& records);

// --- Installed fonts ---

// At most this many font files are looked at, over all folders together.
inline constexpr std::size_t max_font_files = 20000;
// Folders deeper than this below a fonts folder are not searched.
inline constexpr int max_folder_depth = 5;

// The folders to scan, per-user folders first.
std::vector<std::filesystem::path> font_dirs();

// Adds the font files under a folder to the list, depth first, without
// following links to folders, while the list holds fewer than cap.
void collect_font_files(const std::filesystem::path& folder, int depth, std::vector<std::filesystem::path>& list,
                        std::size_t cap = max_font_files);

// The display name from the file's name table, reading only the header, the
// table directory and that table; none when anything is off.
std::optional<std::string> read_name(const std::filesystem::path& path);

// The named fonts of the folders, one per lower-cased name (the first found
// wins), sorted by that name.
std::vector<SystemFont> scan(const std::vector<std::filesystem::path>& folders);

// The installed fonts, scanned once per process; a caller that arrives during
// the scan waits for it.
const std::vector<SystemFont>& system_fonts();

// Starts the scan on a background thread and returns at once.
void warm_up();

// The default overlay typeface among the given fonts: a preferred name, else
// a plain sans face, else any font that loads. Null when none loads.
const Typeface* pick_default(const std::vector<SystemFont>& installed);
// pick_default over the installed fonts, chosen once per process.
const Typeface* default_font();

// --- Interface fonts ---

// Names under which the built-in faces are registered.
inline constexpr const char* ui_font_name = "Open Sans";
inline constexpr const char* mono_font_name = "DejaVu Sans Mono";

// The toolkit's defaults with Open Sans Regular first in the proportional
// family and DejaVu Sans Mono first in the monospace one (commands and
// paths); the toolkit's own face follows in both as a fallback.
ports::FontDefinitions ui_definitions();

}  // namespace fonts
