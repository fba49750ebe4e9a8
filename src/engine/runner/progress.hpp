// Reading ffmpeg's standard error: status lines become progress, other lines
// go to the log, and the lines that look like errors are kept so that a
// failure can be explained in one line.
#pragma once

#include <cstddef>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "platform/process.hpp"

namespace runner {

// How many recent error lines a job keeps for its failure message.
inline constexpr std::size_t error_ring_size = 40;

struct Progress {
    double seconds = 0;           // output time ffmpeg reports
    std::optional<double> speed;  // only a positive, finite factor
};

struct LogLine {
    std::string line;  // exactly as read
};

// What one standard-error line asks the runner to send: nothing, progress, or a log line.
using StderrLine = std::variant<std::monostate, Progress, LogLine>;

// Cuts a byte stream into lines at every CR and LF. Empty lines are dropped
// (a CR LF pair or a run of CRs gives none); each line is decoded as UTF-8
// with U+FFFD in place of bad bytes once it is complete, so a character split
// across two reads stays whole.
class LineSplitter {
public:
    template <class OnLine>
    void feed(std::string_view bytes, OnLine&& on_line) {
        for (char c : bytes) {
            if (c == '\r' || c == '\n') {
                emit(on_line);
            } else {
                current_.push_back(c);
            }
        }
    }
    // Hands over a last line that had no line end.
    template <class OnLine>
    void finish(OnLine&& on_line) {
        emit(on_line);
    }

private:
    template <class OnLine>
    void emit(OnLine& on_line) {
        if (current_.empty()) return;
        std::string line = decode(current_);
        current_.clear();
        on_line(std::move(line));
    }
    static std::string decode(std::string_view bytes);

    std::string current_;
};

// One job's reading of ffmpeg's standard error: the ring of recent error
// lines and the last line passed on to the log.
class JobLog {
public:
    // Takes one non-empty line without its line end.
    StderrLine read_line(std::string_view line);

    const std::deque<std::string>& error_lines() const { return errors_; }
    const std::string& last_message() const { return last_message_; }

    // The message of a job whose ffmpeg exited with a status other than 0: the
    // reason from the error lines, else from the last message line, else
    // "exited with exit code: …" (a signal: "terminated by signal N").
    // The reason is read by media::failure_reason.
    std::string failure_message(const platform::ExitStatus& status) const;

    // Why a run that ended well wrote nothing: ffmpeg said so, or its last
    // report counts no video frame (encoders with global headers, as in MP4
    // and MKV, leave ffmpeg silent about it). None when frames were written,
    // and for a run whose every output goes to the null muxer: a first pass
    // writes no file, and libvpx hands that muxer no packet at all.
    std::optional<std::string> empty_output() const;

    // Why a run that ended well left an unfinished file: ffmpeg reported a
    // write error at the trailer or when closing the file ("No space left on
    // device" among them) and still exited with 0. None when it reported none.
    std::optional<std::string> write_failure() const;

private:
    std::deque<std::string> errors_;
    std::string last_message_;
    bool said_empty_ = false;
    std::string unfinished_file_;  // the file of the first write error at the end, and its reason
    std::string write_error_;
    bool last_report_without_frames_ = false;
    std::size_t outputs_ = 0;       // "Output #N, format, to '…':" lines seen
    std::size_t null_outputs_ = 0;  // those in the null format
};

// The format of an output header line, "Output #0, null, to 'NUL':" gives
// "null"; none for any other line.
std::optional<std::string_view> output_format(std::string_view line);

// The file and the system's reason of an "Error writing trailer of FILE: REASON"
// or "Error closing file FILE: REASON" line; none for any other line.
std::optional<std::pair<std::string_view, std::string_view>> end_write_error(std::string_view line);

// ffmpeg's own words for a run that encoded nothing.
inline constexpr std::string_view empty_output_message =
    "Output file is empty, nothing was encoded (check -ss / -t / -frames parameters if used)";

// Whether the line, after leading white space, begins "frame=", "size=" or "Lsize=".
bool is_status_line(std::string_view line);

// The time and speed of a status line; none when its time does not read.
std::optional<Progress> read_progress(std::string_view status_line);

// The value after the first occurrence of key, padding skipped, up to the
// next white space; none when the key is absent or the value empty.
std::optional<std::string_view> field(std::string_view line, std::string_view key);

}  // namespace runner
