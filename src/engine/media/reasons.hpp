// Reading why ffmpeg failed from its standard error: which lines look like
// errors, and the one line that best explains a failure. Shared by the export
// runner and the GPU encoder tests.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace media {

// Trims the line and shortens a leading "[name @ 0x…]" tag to "[name]";
// "Parsed_crop_0" becomes "crop".
std::string tidy_log_line(std::string_view line);

// The tidied line that best explains a failure, oldest line first; none when
// no line can serve.
std::optional<std::string> failure_reason(const std::vector<std::string_view>& lines);

// Whether a line of ffmpeg's looks like an error.
bool has_error_needle(std::string_view line);

}  // namespace media
