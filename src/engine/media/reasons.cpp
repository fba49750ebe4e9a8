/*
 * Picks from ffmpeg's error lines the one that best explains a failure, and shortens it for
 * display. Each line is lowered and matched against phrase tables, which sort it into a bare
 * notice of failure, a failed stage or a likely cause. The choice goes by that rank, and the line
 * chosen then has its leading tag shortened. The test for error-like lines is separate: the choice
 * does not apply it, so lines without an error word can be chosen too.
 */
#include "engine/media/reasons.hpp"

#include <array>

#include <fmt/format.h>

#include "base/text.hpp"

namespace media {
namespace {

// A message line holding any of these enters the error ring.
constexpr std::array<std::string_view, 26> error_needles = {
    "error",         "invalid",          "unknown",        "unrecognized",    "not found",
    "no such",       "cannot",           "can't",          "could not",       "couldn't",
    "unable",        "failed",           "not supported",  "unsupported",     "are supported",
    "only supported", "not allowed",     "permission denied", "already exists", "does not contain",
    "no path between", "not divisible",  "incompatible",   "not implemented", "out of memory",
    "no space left",
};

// Lines that only say that something failed.
constexpr std::array<std::string_view, 6> generic_phrases = {
    "conversion failed",
    "error sending frames to consumers",
    "task finished with error code",
    "terminating thread with return code",
    "nothing was written into output file",
    "could not open encoder before eof",
};

// Lines that name the stage that failed rather than the cause.
constexpr std::array<std::string_view, 16> wrapper_phrases = {
    "error opening output file",
    "error opening input file",
    "could not write header",
    "error while opening encoder",
    "error while opening decoder",
    "error selecting an encoder",
    "error initializing filters",
    "error reinitializing filters",
    "error configuring filter graph",
    "error while filtering",
    "error while processing the decoded data",
    "error marking filters as finished",
    "failed to inject frame into filter network",
    "error splitting the argument list",
    "error initializing output stream",
    "error muxing a packet",
};

// The match is by exact substring, so the tables must stay in lower case: a phrase with a capital
// could not be found in lowered text.
template <std::size_t N>
bool contains_any(std::string_view lowered, const std::array<std::string_view, N>& phrases) {
    for (std::string_view phrase : phrases) {
        if (lowered.find(phrase) != std::string_view::npos) return true;
    }
    return false;
}

bool is_blank(std::string_view line) { return text::trim(line).empty(); }

}  // namespace

// Words are matched inside longer ones too, so "0 errors" counts as an error line through "error".
bool has_error_needle(std::string_view line) { return contains_any(text::to_lower(line), error_needles); }

std::string tidy_log_line(std::string_view line) {
    std::string_view trimmed = text::trim(line);
    if (!trimmed.starts_with('[')) return std::string(trimmed);
    std::size_t close = trimmed.find(']', 1);
    if (close == std::string_view::npos) return std::string(trimmed);
    std::string_view tag = trimmed.substr(1, close - 1);
    std::string_view rest = trimmed.substr(close + 1);
    // Without " @ " the search gives npos and the whole tag is taken as the name.
    std::string_view name = text::trim(tag.substr(0, tag.find(" @ ")));
    if (name.starts_with("Parsed_")) {
        std::string_view filter = name.substr(7);
        // The last underscore is the one before the instance number; a filter name may hold
        // others. "[Parsed_scale_cuda_1 @ 0x5] Bad size" gives "scale_cuda_1", then "scale_cuda",
        // and returns "[scale_cuda] Bad size".
        std::size_t last = filter.rfind('_');
        if (last != std::string_view::npos) name = filter.substr(0, last);
    }
    return fmt::format("[{}]{}", name, rest);
}

std::optional<std::string> failure_reason(const std::vector<std::string_view>& lines) {
    std::optional<std::string_view> earliest_generic, latest_specific, latest_cause;
    for (std::string_view line : lines) {
        if (is_blank(line) || text::first_white_space(line) == 0) continue;  // indented: a detail of the line above
        // Later lines replace earlier ones below, so an encoder's chatter printed after the cause
        // would take its place.
        if (line.starts_with("x265 [info]") || line.starts_with("x265 [warning]")) continue;
        std::string lowered = text::to_lower(line);
        // This test comes first and skips the rest, so a generic line cannot count as specific
        // even when it also holds a wrapper phrase.
        if (contains_any(lowered, generic_phrases)) {
            if (!earliest_generic) earliest_generic = line;
            continue;
        }
        latest_specific = line;
        if (!contains_any(lowered, wrapper_phrases)) latest_cause = line;
    }
    // For "Unknown encoder 'abc'", "Error opening output file a.mp4", "Conversion failed!" the
    // first line is the latest cause and wins. Without it the second would be chosen, and the
    // third only if it stood alone.
    std::optional<std::string_view> chosen = latest_cause ? latest_cause : latest_specific ? latest_specific : earliest_generic;
    if (!chosen) return std::nullopt;
    return tidy_log_line(*chosen);
}

}  // namespace media
