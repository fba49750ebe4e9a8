// Files an export writes besides its output: the muxer of each container,
// and the naming and removal of two-pass log files.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace ffmpeg {

// The muxer of a lower-case container extension ("mkv" gives "matroska").
std::optional<std::string_view> muxer_for_container(std::string_view extension);
// Whether a container hides what a stream copy holds before its -ss (MP4 and
// MOV write an edit list); others show it.
bool container_hides_lead_in(std::string_view extension);
// The seven muxers the program can write, in container order.
std::span<const std::string_view> required_muxers();

// "folder/stem_passlog" of an output path; both passes of a job compute the
// same prefix, so the second pass finds the first pass's logs.
std::string passlog_prefix(std::string_view output_path);

// Whether what follows the prefix in a file name marks a pass log:
// an optional "-" with digits, then ".log" alone or followed by ".".
bool is_pass_log_ending(std::string_view rest);

// Deletes the pass logs of a prefix; every error is ignored.
void remove_pass_logs(std::string_view prefix);

}  // namespace ffmpeg
