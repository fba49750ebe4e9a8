// ffmpeg's standard error as it arrives: any bytes, cut into reads of any
// size, become the same lines whatever the cuts; the lines give progress,
// log lines and the one-line reason of a failure.
#include <cmath>
#include <string>
#include <vector>

#include "base/text.hpp"
#include "engine/media/reasons.hpp"
#include "engine/runner/progress.hpp"
#include "support/fuzz_support.hpp"

namespace {

std::vector<std::string> lines_of(std::string_view bytes, std::uint8_t cuts) {
    runner::LineSplitter splitter;
    std::vector<std::string> lines;
    auto take = [&](std::string line) { lines.push_back(std::move(line)); };
    if (cuts == 0) {
        splitter.feed(bytes, take);
    } else {
        // Read sizes from 1 to 16 bytes, in a pattern the first byte picks.
        std::uint32_t state = cuts;
        while (!bytes.empty()) {
            state = state * 1103515245u + 12345u;
            std::size_t n = std::min<std::size_t>(bytes.size(), 1 + (state >> 16) % 16);
            splitter.feed(bytes.substr(0, n), take);
            bytes.remove_prefix(n);
        }
    }
    splitter.finish(take);
    return lines;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::Bytes input(data, size);
    const std::uint8_t cuts = input.byte();
    const std::string_view stream = input.rest();

    const auto lines = lines_of(stream, cuts);
    if (cuts != 0) fuzz::require(lines == lines_of(stream, 0), "the lines do not depend on how the reads were cut");

    runner::JobLog log;
    for (const auto& line : lines) {
        fuzz::require(!line.empty(), "no empty line is handed over");
        fuzz::require(line.find_first_of("\r\n") == std::string::npos, "a line holds no line end", line);
        fuzz::require(text::decode_lossy(line) == line, "a line is valid UTF-8", line);
        auto read = log.read_line(line);
        if (auto* progress = std::get_if<runner::Progress>(&read)) {
            fuzz::require(std::isfinite(progress->seconds), "the progress time is a finite number", line);
            if (progress->speed)
                fuzz::require(std::isfinite(*progress->speed) && *progress->speed > 0, "a speed is a positive factor", line);
        }
        (void)media::tidy_log_line(line);
    }
    fuzz::require(log.error_lines().size() <= runner::error_ring_size, "the error ring keeps its size");

    // The failure reason over the raw lines too, as the ring would hold them.
    std::vector<std::string_view> views(lines.begin(), lines.end());
    (void)media::failure_reason(views);
    for (const auto& status : {platform::ExitStatus{true, 1, 0}, platform::ExitStatus{false, 0, 9}}) {
        std::string message = log.failure_message(status);
        fuzz::require(!message.empty(), "a failure always has a message");
    }
    return 0;
}
