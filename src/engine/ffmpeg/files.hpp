// Files an export writes besides its output: the naming and removal of
// two-pass log files. The containers' facts are in containers.hpp.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "engine/ffmpeg/containers.hpp"

namespace ffmpeg {

// "folder/stem_passlog" of an output path; both passes of a job compute the
// same prefix, so the second pass finds the first pass's logs.
std::string passlog_prefix(std::string_view output_path);

// Whether what follows the prefix in a file name marks a pass log:
// an optional "-" with digits, then ".log" alone or followed by ".".
bool is_pass_log_ending(std::string_view rest);

// Deletes the pass logs of a prefix; every error is ignored.
void remove_pass_logs(std::string_view prefix);

}  // namespace ffmpeg
