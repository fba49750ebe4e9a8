/*
 * Turns ffmpeg's standard error, one line at a time, into progress or log text, and gathers the
 * evidence that later explains a bad run. JobLog::read_line sorts each line through the free
 * parsing functions and updates the job's counters, flags and error ring. The three const methods
 * at the end only read that state, so their answers hold once the whole stream has been fed in.
 * The parsers return views into the line they were given, so whatever must outlive it is copied.
 */
#include "engine/runner/progress.hpp"

#include <array>
#include <cmath>

#include <fmt/format.h>

#include "base/time_code.hpp"
#include "engine/media/media.hpp"
#include "engine/media/reasons.hpp"
#include "base/text.hpp"

namespace runner {
namespace {

bool is_blank(std::string_view line) { return text::trim(line).empty(); }

}  // namespace

std::string LineSplitter::decode(std::string_view bytes) { return text::decode_lossy(bytes); }

bool is_status_line(std::string_view line) {
    std::string_view rest = text::trim_start(line);
    return rest.starts_with("frame=") || rest.starts_with("size=") || rest.starts_with("Lsize=");
}

// The key is matched as plain text anywhere in the line, so "size=" is also found inside "Lsize=".
// From "frame=  120 fps=30", the key "frame=" gives "120".
std::optional<std::string_view> field(std::string_view line, std::string_view key) {
    std::size_t at = line.find(key);
    if (at == std::string_view::npos) return std::nullopt;
    std::string_view rest = text::trim_start(line.substr(at + key.size()));
    std::string_view value = rest.substr(0, text::first_white_space(rest));
    if (value.empty()) return std::nullopt;
    return value;
}

std::optional<Progress> read_progress(std::string_view status_line) {
    auto time = field(status_line, "time=");
    if (!time) return std::nullopt;
    auto seconds = time_code::parse_timecode(*time);
    if (!seconds) return std::nullopt;
    Progress progress{*seconds, std::nullopt};
    if (auto speed = field(status_line, "speed=")) {
        // "1.5x" must lose its suffix before it can be read as the number 1.5.
        std::string_view number = *speed;
        while (number.ends_with('x')) number.remove_suffix(1);
        // A speed of "inf" would make the time left meaningless; only finite factors count.
        if (auto value = text::parse_decimal(number); value && *value > 0 && std::isfinite(*value)) {
            progress.speed = *value;
        }
    }
    return progress;
}

std::optional<std::string_view> output_format(std::string_view line) {
    if (!line.starts_with("Output #")) return std::nullopt;
    const std::size_t comma = line.find(", ");
    if (comma == std::string_view::npos) return std::nullopt;
    // The search needs a comma and a space, so a format list such as "mov,mp4" stays whole.
    std::string_view rest = line.substr(comma + 2);
    const std::size_t to = rest.find(", to '");
    if (to == std::string_view::npos) return std::nullopt;
    return rest.substr(0, to);
}

std::optional<std::pair<std::string_view, std::string_view>> end_write_error(std::string_view line) {
    std::string_view rest = text::trim(line);
    bool matched = false;
    for (std::string_view prefix : {std::string_view("Error writing trailer of "), std::string_view("Error closing file ")}) {
        if (rest.starts_with(prefix)) {
            rest.remove_prefix(prefix.size());
            matched = true;
            break;
        }
    }
    if (!matched) return std::nullopt;
    // The file name may hold ": " itself; the reason is what follows the last one.
    const std::size_t colon = rest.rfind(": ");
    // A colon at 0 would mean an empty file name, which JobLog takes as "no write error yet".
    if (colon == std::string_view::npos || colon == 0) return std::nullopt;
    return std::pair{rest.substr(0, colon), text::trim(rest.substr(colon + 2))};
}

StderrLine JobLog::read_line(std::string_view line) {
    if (is_status_line(line)) {
        // The last report ("Lsize=") of a run with video carries its frame count.
        if (field(line, "Lsize=")) {
            auto frames = field(line, "frame=");
            // An audio-only run has no "frame=" field, so it is not taken for an empty one.
            last_report_without_frames_ = frames && *frames == "0";
        }
        // A status line ends here even when its time cannot be read, so it reaches neither the log
        // nor last_message_.
        if (auto progress = read_progress(line)) return *progress;
        return std::monostate{};
    }
    if (is_blank(line)) return std::monostate{};
    if (line.find("Output file is empty, nothing was encoded") != std::string_view::npos) said_empty_ = true;
    // Only the first write error is kept; later ones leave the file and reason as they are.
    if (auto failed = end_write_error(line); failed && unfinished_file_.empty()) {
        unfinished_file_.assign(failed->first);
        write_error_.assign(failed->second);
    }
    if (auto format = output_format(line)) {
        ++outputs_;
        if (*format == "null") ++null_outputs_;
    }
    if (media::has_error_needle(line)) {
        errors_.emplace_back(line);
        if (errors_.size() > error_ring_size) errors_.pop_front();
    }
    last_message_.assign(line);
    return LogLine{std::string(line)};
}

std::optional<std::string> JobLog::empty_output() const {
    // With no output header seen, 0 == 0 would pass as "all null", hence the first test. With two
    // outputs and one null, the checks below still apply.
    if (outputs_ > 0 && null_outputs_ == outputs_) return std::nullopt;
    if (said_empty_ || last_report_without_frames_) return std::string(empty_output_message);
    return std::nullopt;
}

std::optional<std::string> JobLog::write_failure() const {
    if (unfinished_file_.empty()) return std::nullopt;
    if (text::to_lower(write_error_).find("no space left on device") != std::string::npos)
        return fmt::format("The disk is full, so {} could not be finished", unfinished_file_);
    return fmt::format("Could not finish writing {}: {}", unfinished_file_, write_error_);
}

std::string JobLog::failure_message(const platform::ExitStatus& status) const {
    // The views borrow from errors_, which stays unchanged during this call.
    std::vector<std::string_view> ring(errors_.begin(), errors_.end());
    if (auto reason = media::failure_reason(ring)) return *reason;
    if (auto reason = media::failure_reason({last_message_})) return *reason;
    // "exited with" reads only before an exit code; a signal's text stands alone.
    if (!status.exited) return status.text();
    return fmt::format("exited with {}", status.text());
}

}  // namespace runner
