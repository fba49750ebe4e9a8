// The FFmpeg build check: versions, licence and listings, queried side by side.
#include <limits>
#include <stdexcept>

#include "engine/media/media.hpp"
#include "engine/media/tools.hpp"
#include "base/scoped_task.hpp"
#include "base/text.hpp"

namespace media {
namespace {

// Text without a line feed is returned whole; otherwise a carriage return before the feed is
// dropped too.
std::string_view first_line(std::string_view output) {
    std::size_t lf = output.find('\n');
    if (lf == std::string_view::npos) return output;
    std::string_view line = output.substr(0, lf);
    if (line.ends_with('\r')) line.remove_suffix(1);
    return line;
}

// A failed run and a listing that is not believed both give no set, which later code reads as "not
// known" rather than "nothing supported".
std::optional<NameSet> query_listing(const std::filesystem::path& ffmpeg, std::string_view argument,
                                     const std::vector<std::string>& required) {
    auto output = run_tool(ffmpeg, argument);
    if (!output) return std::nullopt;
    return read_listing(*output, required);
}

ToolVersion query_version(const std::filesystem::path& program) {
    auto output = run_tool(program, "-version");
    // The run's error text is kept in Missing, from where the detailed report shows it.
    if (!output) return ToolVersion{ToolVersion::Missing{output.error()}};
    return parse_version(*output);
}

}  // namespace

std::optional<std::uint32_t> leading_number(std::string_view s) {
    std::uint64_t value = 0;
    std::size_t digits = 0;
    for (char c : s) {
        if (c < '0' || c > '9') break;
        value = value * 10 + static_cast<std::uint64_t>(c - '0');
        // Checking after each digit keeps the 64-bit value from overflowing: it is at most
        // 4294967295 before the next multiplication by ten. "4294967295" is accepted, "4294967296"
        // gives none.
        if (value > std::numeric_limits<std::uint32_t>::max()) return std::nullopt;
        ++digits;
    }
    if (digits == 0) return std::nullopt;
    return static_cast<std::uint32_t>(value);
}

// For "ffmpeg version n6.1-full" the third word is "n6.1-full". Without its "n", the part before
// the dot gives major 6 and "1-full" gives minor 1, while the stored text keeps the whole word.
ToolVersion parse_version(std::string_view output) {
    auto words = text::split_white_space(first_line(output));
    std::string_view word = words.size() >= 3 ? words[2] : std::string_view{};
    std::string_view number = word;
    while (number.starts_with('n')) number.remove_prefix(1);  // git builds: "n6.1"

    std::size_t dot = number.find('.');
    // Without a dot the whole word is read, so "7" gives major 7 and minor 0. The major number
    // decides whether the version is Known; an unreadable minor one just becomes 0.
    auto major = leading_number(number.substr(0, dot));
    if (!major) return ToolVersion{ToolVersion::Unparsed{std::string(word)}};
    std::uint32_t minor = 0;
    if (dot != std::string_view::npos) {
        std::string_view after = number.substr(dot + 1);
        minor = leading_number(after.substr(0, after.find('.'))).value_or(0);
    }
    return ToolVersion{ToolVersion::Known{std::string(word), *major, minor}};
}

// The first configuration line decides. "--enable-gpl --enable-version3" gives Gpl3OrLater, adding
// "--enable-nonfree" gives NonFree, and a line with none of these flags gives Lgpl2_1OrLater.
Licence parse_licence(std::string_view output) {
    constexpr std::string_view key = "configuration:";
    for (std::string_view raw : text::split_lines(output)) {
        std::string_view line = text::trim(raw);
        if (!line.starts_with(key)) continue;
        bool gpl = false, version3 = false, nonfree = false;
        for (std::string_view word : text::split_white_space(line.substr(key.size()))) {
            std::string_view feature;
            bool on;
            if (word.starts_with("--enable-")) {
                feature = word.substr(9);
                on = true;
            } else if (word.starts_with("--disable-")) {
                feature = word.substr(10);
                on = false;
            } else {
                continue;
            }
            // Names are compared whole, so other features change nothing, and a later flag
            // overrides an earlier one for the same feature.
            if (feature == "gpl") gpl = on;
            if (feature == "version3") version3 = on;
            if (feature == "nonfree") nonfree = on;
        }
        if (nonfree) return Licence::NonFree;
        if (gpl) return version3 ? Licence::Gpl3OrLater : Licence::Gpl2OrLater;
        return version3 ? Licence::Lgpl3OrLater : Licence::Lgpl2_1OrLater;
    }
    return Licence::Unknown;
}

NameSet parse_listing(std::string_view output) {
    NameSet names;
    for (std::string_view line : text::split_lines(output)) {
        // Entries are indented, while titles such as "Encoders:" start in the first column.
        if (!line.starts_with(' ')) continue;
        auto words = text::split_white_space(line);
        if (words.size() < 2) continue;        // an indented header word
        if (words[1] == "=") continue;         // legend: flags = meaning
        if (words[0].starts_with('-')) continue;  // rule of hyphens
        // The first word holds the flags and the second the name: " V....D libx264 ..." adds
        // "libx264".
        names.emplace(words[1]);
    }
    return names;
}

std::optional<NameSet> read_listing(std::string_view output, const std::vector<std::string>& required) {
    NameSet names = parse_listing(output);
    // This must precede the test for an empty set: with nothing required, even an empty listing
    // counts as read.
    if (required.empty()) return names;
    if (names.empty()) return std::nullopt;
    for (const auto& name : required) {
        // One required name is enough to believe the listing; the others may be lacking and are
        // found by missing_from().
        if (names.contains(name)) return names;
    }
    // A listing that knows none of the names we need is not what we asked for.
    return std::nullopt;
}

std::vector<std::string> missing_from(const std::optional<NameSet>& names, const std::vector<std::string>& required) {
    std::vector<std::string> missing;
    // An unread listing reports no missing names, so a failed query is not shown as a build
    // without features.
    if (!names) return missing;
    for (const auto& name : required) {
        if (!names->contains(name)) missing.push_back(name);
    }
    return missing;
}

ToolCheck check_tools(const std::optional<std::string>& ffmpeg_path, const std::optional<std::string>& ffprobe_path,
                      const std::vector<std::string>& required_encoders,
                      const std::vector<std::string>& required_filters,
                      const std::vector<std::string>& required_muxers) {
    const std::filesystem::path ffmpeg = resolve_tool("ffmpeg", ffmpeg_path);
    const std::filesystem::path ffprobe = resolve_tool("ffprobe", ffprobe_path);

    // The tasks hold references to the paths and the required lists. Being declared after the
    // paths, they are destroyed before them; keep that order.
    ScopedTask<ToolVersion> probe_version([&] { return query_version(ffprobe); });
    ScopedTask<std::optional<NameSet>> encoder_listing(
        [&] { return query_listing(ffmpeg, "-encoders", required_encoders); });
    ScopedTask<std::optional<NameSet>> filter_listing([&] { return query_listing(ffmpeg, "-filters", required_filters); });
    ScopedTask<std::optional<NameSet>> muxer_listing([&] { return query_listing(ffmpeg, "-muxers", required_muxers); });

    ToolCheck check;
    // This query runs on the calling thread while the other four are under way. Its output is used
    // twice, for the version and for the licence.
    auto version_output = run_tool(ffmpeg, "-version");
    // The version must be set before the listings are taken, because take_listing reads it.
    check.ffmpeg = version_output ? parse_version(*version_output) : ToolVersion{ToolVersion::Missing{version_output.error()}};

    auto take_listing = [&](ScopedTask<std::optional<NameSet>>& task) {
        auto listing = task.join();
        // Two levels of absence meet here: an empty outer result means the task ended by an
        // exception, while an empty inner one is an ordinary unread listing and is passed on.
        if (!listing) throw std::runtime_error("listing probe panicked");
        // Listings of a program that cannot tell its version are not trusted.
        if (check.ffmpeg.is_missing()) return std::optional<NameSet>{};
        return std::move(*listing);
    };
    check.encoders = take_listing(encoder_listing);
    check.filters = take_listing(filter_listing);
    check.muxers = take_listing(muxer_listing);
    // The missing names come from the listings as kept in the check, so a listing dropped above
    // adds none.
    check.missing_encoders = missing_from(check.encoders, required_encoders);
    check.missing_filters = missing_from(check.filters, required_filters);
    check.missing_muxers = missing_from(check.muxers, required_muxers);
    check.ffmpeg_licence = version_output ? parse_licence(*version_output) : Licence::Unknown;

    // The task has been running since the start, so joining it last costs only what is left of its
    // time.
    auto ffprobe_version = probe_version.join();
    if (!ffprobe_version) throw std::runtime_error("version probe panicked");
    check.ffprobe = std::move(*ffprobe_version);
    return check;
}

}  // namespace media
