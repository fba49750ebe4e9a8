// The installed-font scan, the default overlay typeface.
#include <algorithm>
#include <array>
#include <fstream>
#include <set>
#include <thread>

#include "engine/fonts/fonts.hpp"
#include "platform/font_folders.hpp"
#include "platform/path.hpp"
#include "base/text.hpp"

namespace fonts {
namespace {

std::string utf8(const std::filesystem::path& path) { return platform::path_to_utf8(path); }

bool is_font_extension(const std::filesystem::path& path) {
    std::string ext = text::to_lower_ascii(utf8(path.extension()));
    return ext == ".ttf" || ext == ".otf" || ext == ".ttc" || ext == ".otc";
}

// Big-endian, as font files store numbers: 00 00 01 2C gives 300. The caller must make sure that
// four bytes exist at `at`.
std::uint32_t u32(std::string_view b, std::size_t at) {
    std::uint32_t v = 0;
    for (std::size_t i = 0; i < 4; ++i) v = (v << 8) | static_cast<unsigned char>(b[at + i]);
    return v;
}

// Reads exactly `size` bytes at an offset from the start of the file.
std::optional<std::string> read_at(std::ifstream& file, std::uint64_t offset, std::size_t size) {
    // A short read leaves the stream in a failed state in which seekg does nothing; clearing it
    // makes each call independent of the one before.
    file.clear();
    file.seekg(static_cast<std::streamoff>(offset));
    if (!file) return std::nullopt;
    std::string bytes(size, '\0');
    file.read(bytes.data(), static_cast<std::streamsize>(size));
    // A truncated file gives none, not a string padded with zeros.
    if (static_cast<std::size_t>(file.gcount()) != size) return std::nullopt;
    return bytes;
}

// The table length comes from the file itself, so this limits how much memory a damaged font can
// make read_name allocate.
constexpr std::uint32_t max_name_table = 1048576;


}  // namespace

std::vector<std::filesystem::path> font_dirs() { return platform::font_folders(); }

// The list is shared by all calls, so the cap counts the files found in earlier folders too. A
// folder that can't be opened adds nothing and reports no error.
void collect_font_files(const std::filesystem::path& folder, int depth, std::vector<std::filesystem::path>& list,
                        std::size_t cap) {
    std::error_code error;
    std::filesystem::directory_iterator it(folder, error);
    if (error) return;
    for (; it != std::filesystem::directory_iterator(); it.increment(error)) {
        if (error) return;
        if (list.size() >= cap) return;
        const auto& entry = *it;
        std::error_code entry_error;
        // A link is never followed into a folder: a loop must not recurse.
        bool link = entry.is_symlink(entry_error);
        // One unreadable entry is skipped; the rest of the folder is still listed.
        if (entry_error) continue;
        // A link goes straight to the extension test, so a linked font file is still listed. A
        // linked folder with a font's extension is listed too, but read_name turns it down because
        // it isn't a regular file.
        if (!link) {
            bool folder_entry = entry.is_directory(entry_error);
            if (entry_error) continue;
            if (folder_entry) {
                if (depth <= max_folder_depth) collect_font_files(entry.path(), depth + 1, list, cap);
                continue;
            }
        }
        if (is_font_extension(entry.path())) list.push_back(entry.path());
    }
}

std::optional<std::string> read_name(const std::filesystem::path& path) {
    // Opening a named pipe that bears a font's name would wait forever.
    std::error_code error;
    if (!std::filesystem::is_regular_file(path, error)) return std::nullopt;
    std::ifstream file(path, std::ios::binary);
    if (!file) return std::nullopt;
    std::uint64_t font_offset = 0;
    // The 12-byte header starts with a 4-byte version, followed by the number of tables in bytes 4
    // and 5.
    auto header = read_at(file, 0, 12);
    if (!header) return std::nullopt;
    if (header->compare(0, 4, "ttcf") == 0) {
        // Only a collection's first font; its offsets count from the file's start.
        auto first = read_at(file, 12, 4);
        if (!first) return std::nullopt;
        // The first 12 bytes described the collection, so the font's own header is read anew from
        // this offset.
        font_offset = u32(*first, 0);
        header = read_at(file, font_offset, 12);
        if (!header) return std::nullopt;
    }
    std::string_view version(header->data(), 4);
    // The explicit length 4 is needed: the literal starts with a zero byte and would otherwise
    // make an empty view.
    if (version != std::string_view("\x00\x01\x00\x00", 4) && version != "true" && version != "OTTO") return std::nullopt;
    std::size_t tables = (static_cast<unsigned char>((*header)[4]) << 8) | static_cast<unsigned char>((*header)[5]);
    std::uint64_t directory = font_offset + 12;
    // Each directory record takes 16 bytes: tag, checksum, offset and length, four bytes each. A
    // font with 20 tables needs 320 bytes here.
    auto records = read_at(file, directory, tables * 16);
    if (!records) return std::nullopt;
    for (std::size_t i = 0; i < tables; ++i) {
        std::size_t at = i * 16;
        if (records->compare(at, 4, "name") != 0) continue;
        std::uint32_t offset = u32(*records, at + 8);
        std::uint32_t length = u32(*records, at + 12);
        // The first "name" record decides: if its table is empty, too long or unreadable, the font
        // is left out and no later record is tried.
        if (length < 1 || length > max_name_table) return std::nullopt;
        auto table = read_at(file, offset, length);
        if (!table) return std::nullopt;
        auto parsed = parse_name_table(*table);
        if (!parsed) return std::nullopt;
        auto name = face_name(*parsed);
        // Names starting with "." are hidden system fonts.
        if (!name || name->starts_with('.')) return std::nullopt;
        return name;
    }
    return std::nullopt;
}

// The order of the folders matters: files are collected folder by folder and the first file with a
// name wins, so a per-user copy from font_dirs hides a system font of the same name.
std::vector<SystemFont> scan(const std::vector<std::filesystem::path>& folders) {
    std::vector<std::filesystem::path> files;
    for (const auto& folder : folders) collect_font_files(folder, 0, files);

    std::vector<std::pair<std::string, SystemFont>> named;  // lower-cased name first
    std::set<std::string> seen;
    for (const auto& path : files) {
        // Such a path could never stand inside a quoted command argument.
        if (utf8(path).find('"') != std::string::npos) continue;
        auto name = read_name(path);
        if (!name) continue;
        std::string lower = text::to_lower(*name);
        // The set takes its own copy of the key, so `lower` can still be moved into `named` below.
        if (!seen.insert(lower).second) continue;
        named.push_back({std::move(lower), SystemFont{std::move(*name), path}});
    }
    // The keys are unique by now, so the sorted order doesn't depend on the order in which files
    // were found.
    std::sort(named.begin(), named.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<SystemFont> fonts;
    fonts.reserve(named.size());
    for (auto& [lower, font] : named) fonts.push_back(std::move(font));
    return fonts;
}

const std::vector<SystemFont>& system_fonts() {
    // Never freed: the warm-up thread may still be scanning at exit.
    static const std::vector<SystemFont>* fonts = new std::vector<SystemFont>(scan(font_dirs()));
    return *fonts;
}

void warm_up() {
    // The thread's result is dropped; what counts is that it starts the initialisation of the
    // static in system_fonts, on which later callers wait or find finished.
    std::thread([] { system_fonts(); }).detach();
}

// Makes three passes, each looser than the one before. A font that fails to load is passed over,
// so a broken file can't end the search.
const Typeface* pick_default(const std::vector<SystemFont>& installed) {
    auto loads = [](const SystemFont& font) -> const Typeface* {
        auto typeface = load(font.path);
        return typeface ? typeface.value() : nullptr;
    };
    static constexpr std::array<std::string_view, 11> preferred = {
        "Arial", "Segoe UI", "Helvetica", "Helvetica Neue", "Liberation Sans", "DejaVu Sans",
        "Noto Sans", "Ubuntu", "Roboto", "Open Sans", "FreeSans"};
    // The names form the outer loop, so their order is the priority: Arial beats Roboto wherever
    // the two stand in the list. Equal size plus the prefix test means the whole name matches, so
    // "Arial Black" doesn't count as "Arial".
    for (std::string_view want : preferred)
        for (const auto& font : installed)
            if (font.name.size() == want.size() && text::starts_with_ignore_case(font.name, want))
                if (auto typeface = loads(font)) return typeface;

    // Words are looked for anywhere in the name: "Fira Sans" passes, while "Fira Sans Mono" and
    // "Fira Sans Light" don't.
    for (const auto& font : installed) {
        std::string lower = text::to_lower(font.name);
        auto has = [&](std::string_view part) { return lower.find(part) != std::string::npos; };
        if (has("sans") && !has("mono") && !has("bold") && !has("italic") && !has("oblique") && !has("light"))
            if (auto typeface = loads(font)) return typeface;
    }
    for (const auto& font : installed)
        if (auto typeface = loads(font)) return typeface;
    return nullptr;
}

const Typeface* default_font() {
    // A null result is kept as well: if no font loads on the first call, later calls don't try
    // again. That first call may also wait for the whole scan.
    static const Typeface* const chosen = pick_default(system_fonts());
    return chosen;
}

}  // namespace fonts
