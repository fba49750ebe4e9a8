// The check of a command before it runs: files on disk, the probed source,
// the FFmpeg build and the GPU encoders, and the streams of each output.
// The first problem found is the answer, as one sentence.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <unordered_map>
#include <vector>

#include "engine/media/probe.hpp"
#include "engine/media/tools.hpp"
#include "engine/preflight/invocation.hpp"
#include "engine/preflight/rules.hpp"

namespace preflight {

struct Verdict {
    std::optional<std::string> problem;  // none: the command passed
    bool passed() const { return !problem; }
};

// What the file system says of the paths that checks name, asked once a
// path: the checks of one batch (the jobs of a rebuild) see the disk as it
// was when the batch began.
class FileFacts {
public:
    struct Fact {
        std::filesystem::file_status status;
        std::error_code error;  // set when the status could not be read, a missing path included
    };
    // The status of a path given as UTF-8 text, following links.
    const Fact& of(std::string_view path);

private:
    std::unordered_map<std::string, Fact, TextHash, std::equal_to<>> facts_;
};

// What a check reads besides the command; any may be absent.
struct CheckContext {
    const ToolCheck* tools = nullptr;
    const MediaInfo* source = nullptr;
    GraphCache* graphs = nullptr;  // none: each check parses its graphs itself
    FileFacts* files = nullptr;    // none: each check asks the file system itself
};

Verdict check(std::string_view command, const CheckContext& context);
// The ordered checks over a parsed command.
std::optional<std::string> problem(const Invocation& invocation, const CheckContext& context);
// The start and length options against the source.
std::optional<std::string> timing_problem(const Invocation& invocation, const MediaInfo* source);

// ---- Streams of one output ----

enum class GraphKind { Video, Audio, Mixed };

// What one map feeds for one kind of stream.
struct Feed {
    enum class Type { Track, All, Default, Label, Other };
    Type type = Type::Other;
    std::uint64_t track = 0;  // Track
    std::string label;        // Label
    bool operator==(const Feed&) const = default;

    static Feed of(Type type, std::uint64_t track = 0) {
        Feed f;
        f.type = type;
        f.track = track;
        return f;
    }
};

// One source stream as the stream rules see it.
struct SourceStream {
    std::string label;  // "track #1 (aac)" or "h264 video"
    std::string codec;
    std::optional<std::uint32_t> sample_rate;
    std::optional<std::string> channel_layout;
};

// The filters of the last global "-filter_complex" or "-lavfi" option with a value.
const std::vector<GraphFilter>& complex_graph(const Invocation& invocation, GraphCache& graphs);

// The encoder of one kind: the last codec option with a value for it
// ("vcodec", "acodec", or "codec"/"c" with no specifier or one of that kind).
std::optional<std::string_view> kind_encoder(const File& output, StreamKind kind);

std::optional<Feed> map_feed(std::string_view text, StreamKind kind, std::optional<std::size_t> source_position,
                             GraphKind graph);
std::vector<SourceStream> source_streams(const std::vector<AudioStreamInfo>& streams);
std::optional<std::string> stream_problem(const Invocation& invocation, const File& output, const MediaInfo* source,
                                          GraphCache& graphs);

}  // namespace preflight
