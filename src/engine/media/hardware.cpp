// GPU encoder tests: a tiny encode with each hardware encoder tells whether
// it works on this machine, takes 10-bit input, or why it fails.
#include <algorithm>
#include <array>
#include <future>
#include <memory>
#include <stdexcept>
#include <thread>

#include <fmt/format.h>

#include "engine/media/media.hpp"
#include "engine/media/tools.hpp"
#include "engine/media/reasons.hpp"
#include "base/scoped_task.hpp"
#include "base/text.hpp"

namespace media {
namespace {

// A row of the table that explain_failure searches. The needle is compared with lowered text, so
// one capital letter in it would keep the row from matching.
struct KnownFailure {
    std::string_view needle;  // lower case
    // Shown first, with the line failure_reason picked from ffmpeg's output after it in
    // parentheses.
    std::string_view message;
};

// Searched in this order in the lower-cased standard error; the first found wins.
constexpr std::array<KnownFailure, 9> known_failures = {{
    {"cannot load nvcuda", "No NVIDIA driver"},
    {"cannot load libcuda", "No NVIDIA driver"},
    {"no capable devices found", "No NVIDIA GPU that can encode"},
    {"no nvenc capable devices", "No NVIDIA GPU that can encode"},
    {"unsupported device", "This NVIDIA GPU can't encode video"},
    {"required nvenc api version", "The NVIDIA driver is older than this FFmpeg needs \xE2\x80\x94 update it"},
    {"openencodesessionex failed: out of memory",
     "Every encode session on the GPU is taken \xE2\x80\x94 something else (OBS, a game recorder) may be holding them; "
     "Re-check once it has let go"},
    {"mfx session", "No Intel GPU with Quick Sync"},
    {"amfrt", "No AMD driver"},
}};

// The end of ffmpeg, or of the time limit, is noticed about this much late at worst.
constexpr std::chrono::milliseconds poll_interval{20};
// Both the number of frames asked of ffmpeg and the number it must report; the two have to stay
// equal.
constexpr int test_frames = 5;

// The frame count of the last status line ("frame=    5 fps=…"); none without one.
std::optional<double> frames_reported(std::string_view stderr_text) {
    // Overwritten by each status line that parses, so the last count wins and an unreadable one
    // leaves the count before it.
    std::optional<double> frames;
    while (!stderr_text.empty()) {
        // ffmpeg redraws its status line with a bare carriage return, so splitting at newlines
        // alone would run the updates together.
        const std::size_t end = stderr_text.find_first_of("\r\n");
        std::string_view line = text::trim_start(stderr_text.substr(0, end));
        stderr_text = end == std::string_view::npos ? std::string_view{} : stderr_text.substr(end + 1);
        if (!line.starts_with("frame=")) continue;
        // Skips the six characters of "frame=" and the padding: "frame=    5 fps=30" becomes "5
        // fps=30", then "5".
        line = text::trim_start(line.substr(6));
        line = line.substr(0, text::first_white_space(line));
        if (auto n = text::parse_decimal(line)) frames = *n;
    }
    return frames;
}

// Reads the pipe to its end on a thread of its own. The thread owns everything
// it touches, so it can be let go while it still waits for the pipe to close.
std::future<std::string> read_detached(platform::Pipe pipe) {
    // A future taken from a promise does not block when it is destroyed, unlike one from
    // std::async. That lets test_encode return on a timeout while the detached thread is still
    // reading.
    std::promise<std::string> promise;
    std::future<std::string> text = promise.get_future();
    std::thread([pipe = std::move(pipe), promise = std::move(promise)]() mutable {
        // An exception leaving the thread would end the whole program. A failed read gives an
        // empty text instead, so get() still receives a value.
        try {
            std::string bytes = pipe.read_all().bytes;
            pipe.close();
            promise.set_value(text::decode_lossy(bytes));
        } catch (...) {
            try {
                promise.set_value(std::string());
            } catch (...) {
            }
        }
    }).detach();
    return text;
}

// Without a line worth showing, the message is just how ffmpeg ended. Otherwise the table is
// searched in the whole output, not just in the chosen line, because the telling words may stand
// elsewhere; with no match the line stands alone.
std::string explain_failure(const std::string& stderr_text, const platform::ExitStatus& status) {
    auto line = failure_reason(text::split_lines(stderr_text));
    if (!line) return fmt::format("ffmpeg {}", status.ended_text());
    std::string lowered = text::to_lower(stderr_text);
    for (const auto& known : known_failures) {
        if (lowered.find(known.needle) != std::string::npos) return fmt::format("{} ({})", known.message, *line);
    }
    return *line;
}

}  // namespace

// The part after the last underscore: "h264_nvenc" and "hevc_nvenc" both give "nvenc". Names
// without an underscore share the empty family. The result is a view into the name passed in,
// which must outlive it.
std::string_view encoder_family(std::string_view encoder) {
    std::size_t underscore = encoder.rfind('_');
    if (underscore == std::string_view::npos) return {};
    return encoder.substr(underscore + 1);
}

// Success returns ffmpeg's standard error, not an empty result, because try_encoder looks in it
// for the pixel-format warning. The log level must therefore stay at "warning" or above. The
// picture comes from a generated colour source, so no input file is needed.
Result<std::string, std::string> test_encode(const std::filesystem::path& ffmpeg, std::string_view encoder,
                                             const std::vector<std::string>& args, bool ten_bit) {
    ProcessDescription description = tool_command(ffmpeg);
    // -stats: the last status line shows the frames really encoded.
    description.args = {"-hide_banner", "-nostdin", "-loglevel", "warning", "-stats",
                        "-filter_complex", "color=c=black:s=1280x720:r=30",
                        "-frames:v", std::to_string(test_frames), "-an",
                        "-c:v", std::string(encoder),
                        "-pix_fmt", ten_bit ? "p010le" : "nv12"};
    // An entry may hold an option with its value: "-preset p4" becomes two arguments. A value that
    // itself contains a space cannot be passed this way.
    for (const auto& arg : args) {
        for (std::string_view word : text::split_white_space(arg)) description.args.emplace_back(word);
    }
    // The null muxer discards the encoded frames. The output comes last because ffmpeg applies
    // options to the output that follows them.
    for (const char* arg : {"-f", "null", "-"}) description.args.emplace_back(arg);
    description.stdin_mode = platform::Stdio::Null;
    description.stdout_mode = platform::Stdio::Null;
    description.stderr_mode = platform::Stdio::Pipe;

    auto spawned = platform::Child::spawn(description);
    if (!spawned) return Err(fmt::format("Couldn't start ffmpeg: {}", spawned.error().text()));
    platform::Child child = std::move(spawned).value();

    std::future<std::string> stderr_text;
    // Reading starts before the wait: a full pipe would block ffmpeg until the limit. If the
    // reader can't be started, the child is ended before the exception goes on.
    try {
        stderr_text = read_detached(child.take_stderr());
    } catch (...) {
        platform::kill_and_wait(child);
        throw;
    }

    const auto deadline = std::chrono::steady_clock::now() + test_encode_limit;
    while (true) {
        // Two layers: the outer one is whether asking worked, the inner one is empty while ffmpeg
        // still runs.
        auto polled = child.try_wait();
        if (!polled) {
            // Never leave a test encode running behind us.
            platform::kill_and_wait(child);
            return Err(fmt::format("Couldn't wait for ffmpeg: {}", polled.error().text()));
        }
        if (const auto& status = *polled) {
            std::string text = stderr_text.get();
            if (!status->success()) return Err(explain_failure(text, *status));
            // A program that exits 0 without encoding is no working encoder.
            if (frames_reported(text).value_or(0) < test_frames)
                return Err(fmt::format("The test encode ended without encoding its {} frames", test_frames));
            return text;
        }
        // Checked after try_wait, so an encode that ended during the last sleep counts as ended
        // and not as late.
        if (std::chrono::steady_clock::now() >= deadline) {
            platform::kill_and_wait(child);
            return Err(fmt::format("The test encode hadn't finished after {} s", test_encode_limit.count()));
        }
        std::this_thread::sleep_for(poll_interval);
    }
}

// The 8-bit test decides whether the encoder works at all, and its failure skips the second run. A
// failed 10-bit test just means no 10-bit input; its reason is dropped.
HwSupport try_encoder(const std::filesystem::path& ffmpeg, std::string_view encoder,
                      const std::vector<std::string>& args) {
    auto eight_bit = test_encode(ffmpeg, encoder, args, false);
    if (!eight_bit) return {HwSupport::Fails{std::move(eight_bit).error()}};
    auto ten_bit = test_encode(ffmpeg, encoder, args, true);
    if (!ten_bit) return {HwSupport::Works{false}};
    // ffmpeg warns when the encoder refused p010le and picked another format.
    constexpr std::string_view fallback = "auto-selecting format '";
    const std::string& warnings = *ten_bit;
    // Exit code 0 is not proof of 10-bit input, since ffmpeg may have converted the frames.
    // "auto-selecting format 'nv12'" yields nv12, which is not deep, so the answer is
    // Works{false}; 'p010le' would still give Works{true}.
    std::size_t at = warnings.find(fallback);
    if (at == std::string::npos) return {HwSupport::Works{true}};
    std::string_view format = std::string_view(warnings).substr(at + fallback.size());
    format = format.substr(0, format.find('\''));
    return {HwSupport::Works{is_deep_pix_fmt(format)}};
}

std::vector<std::pair<std::string, HwSupport>> probe_hardware(
    const std::optional<std::string>& ffmpeg_path,
    const std::vector<std::pair<std::string, std::vector<std::string>>>& encoders) {
    using Results = std::vector<std::pair<std::string, HwSupport>>;
    // Declared before the tasks, which hold a reference to it, so it is destroyed after them.
    const std::filesystem::path ffmpeg = resolve_tool("ffmpeg", ffmpeg_path);

    // Distinct families in order of first appearance. These are views into the names in
    // `encoders`, which stays alive for the whole call.
    std::vector<std::string_view> families;
    for (const auto& [name, args] : encoders) {
        std::string_view family = encoder_family(name);
        if (std::find(families.begin(), families.end(), family) == families.end()) families.push_back(family);
    }

    // One thread per family: one GPU's encoders never run at the same time.
    std::vector<std::unique_ptr<ScopedTask<Results>>> tasks;
    // `family` is captured by value because the loop variable is gone before the thread is done
    // with it.
    for (std::string_view family : families) {
        tasks.push_back(std::make_unique<ScopedTask<Results>>([&ffmpeg, &encoders, family] {
            Results results;
            for (const auto& [name, args] : encoders) {
                if (encoder_family(name) == family) results.emplace_back(name, try_encoder(ffmpeg, name, args));
            }
            return results;
        }));
    }
    Results tested;
    for (auto& task : tasks) {
        auto results = task->join();
        // A task without results makes the whole probe throw; the results of other families are
        // not returned on their own.
        if (!results) throw std::runtime_error("hardware probe panicked");
        for (auto& entry : *results) tested.push_back(std::move(entry));
    }

    // The joined results are grouped by family: h264_nvenc, h264_qsv, hevc_nvenc come back as
    // h264_nvenc, hevc_nvenc, h264_qsv. This restores the caller's order.
    Results ordered;
    for (const auto& [name, args] : encoders) {
        for (const auto& entry : tested) {
            if (entry.first == name) {
                // Copied, not moved: a name listed twice finds the same first entry again.
                ordered.push_back(entry);
                break;
            }
        }
    }
    return ordered;
}

}  // namespace media
