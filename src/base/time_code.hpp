// Time codes as ffmpeg and people write them.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace time_code {

// "{:02}:{:02}:{:02}.{:03}"; negative and NaN give 00:00:00.000.
std::string format_duration(double seconds);
// "90", "1:30", "0:1:30", "1:30:15.5"; none when the text is not a time.
std::optional<double> parse_timecode(std::string_view text);

}  // namespace time_code
