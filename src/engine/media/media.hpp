// Media facts and external tools: finding and running ffmpeg and ffprobe
// under time limits, pixel-format depth, and the data folder.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "base/result.hpp"
#include "platform/process.hpp"

namespace media {

// ---- Tool programs and time-limited runs ----

inline constexpr std::chrono::seconds tool_time_limit{20};
// A query's output past this is no answer: the run is stopped.
inline constexpr std::size_t tool_output_limit = 64 * 1024 * 1024;

struct RunError {
    enum class Kind { Spawn, Timeout, Wait, TooMuchOutput, TooMuchErrorOutput };
    Kind kind;
    platform::OsError os;                // Spawn and Wait
    std::chrono::milliseconds limit{0};  // Timeout
    // Spawn: the OS text; Timeout: "no answer after 20 s"; Wait: "couldn't wait for it: …";
    // TooMuchOutput: "wrote more than 64 MiB of output, so it was stopped"
    std::string text() const;
};

struct ToolOutput {
    std::int32_t status = 0;    // the exit code; 128 + N after a death by signal N
    platform::ExitStatus exit;  // the full status, for signal deaths
    std::string stdout_bytes;
    std::string stderr_bytes;
};

using ProcessDescription = platform::ProcessSpec;

// "ffmpeg" or "ffprobe", and the optional configured path.
std::filesystem::path resolve_tool(std::string_view tool, const std::optional<std::string>& configured);
ProcessDescription tool_command(const std::filesystem::path& program);
Result<ToolOutput, RunError> output_within(const ProcessDescription& description);
// The limit covers reading the pipes too: a child the tool started that keeps
// them open does not hold the caller past it.
// With an explicit limit, for tests and the GPU test encodes.
Result<ToolOutput, RunError> output_within(const ProcessDescription& description, std::chrono::milliseconds limit);
// Runs "program -hide_banner argument"; its standard output, or an error text.
Result<std::string, std::string> run_tool(const std::filesystem::path& program, std::string_view argument);

// "exit code: 1", "exit code: 0xc0000005" or "terminated by signal 9".
std::string exit_status_text(const platform::ExitStatus& status);

// ---- Pixel format depth ----

bool is_deep_pix_fmt(std::string_view name);

// ---- Data folder ----

// platform::data_folder: APPDATA/Tolvanek; elsewhere than Windows then
// $XDG_CONFIG_HOME/Tolvanek or $HOME/.config/Tolvanek; then the executable's
// folder; then the working folder.
std::filesystem::path data_dir();
// The file in the data folder, which is created when missing.
std::filesystem::path data_file(std::string_view name);
// Moves a "config.json" left beside the executable into the data folder.
void move_in_old_files();
// Its step for one file: moves `from` to `to` when nothing is at `to` and
// `from` is a regular file; errors leave `from` where it was.
void move_in_file(const std::filesystem::path& from, const std::filesystem::path& to);
// The fallback when renaming fails (another file system): copies through a
// temporary name beside `to`, renames that into place, then deletes `from`.
// False, with nothing left at `to`, when the copy fails.
bool copy_in_file(const std::filesystem::path& from, const std::filesystem::path& to);
// Shows the folder in the file manager; does not wait for it (platform::open_folder).
Status<platform::OsError> open_folder(const std::filesystem::path& folder);

}  // namespace media
