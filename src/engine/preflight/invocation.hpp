// Reading a command back: the arguments parsed into global options, inputs
// and outputs the way ffmpeg groups them, and filter graphs parsed by
// ffmpeg's own quoting and escaping rules. Nothing here fails: text of an
// unexpected shape gives fewer options, files or filters.
#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace preflight {

// One option as written: "-c:v:0 x" has the name "c", the specifier "v:0"
// and the value "x".
struct Opt {
    std::string_view name;
    std::string_view spec;
    std::optional<std::string_view> value;
};

// One input or output with the per-file options written before it.
struct File {
    std::vector<Opt> options;
    std::string_view path;

    // The value of the last option with this name (any specifier); none when
    // there is none or that last one has no value.
    std::optional<std::string_view> last(std::string_view name) const;
    // The simple filter graph: the last "-vf" / "-filter:v" ("-af" /
    // "-filter:a") or bare "-filter" option's value.
    std::optional<std::string_view> simple_filter(bool audio) const;
    // The muxer the file is written with: "-f", else by path or extension.
    std::optional<std::string_view> muxer() const;
    // Whether the file has "-an" (audio) or "-vn" (video).
    bool disables(bool audio) const;
    // No file on disk: the null muxer, the null device, a pipe or a URL.
    bool writes_no_file() const;
};

// A parsed command. Its texts are views of the argument list it was parsed
// from, which must outlive it.
struct Invocation {
    std::string_view program;
    std::vector<Opt> globals;
    std::vector<File> inputs;
    std::vector<File> outputs;

    // The list must not be empty.
    static Invocation parse(std::span<const std::string> arguments);

    // The first input whose path equals the source as paths.
    std::optional<std::size_t> source_input(const std::optional<std::filesystem::path>& source) const;
};

// One filter of a graph; it owns its texts.
struct GraphFilter {
    using Args = std::vector<std::pair<std::optional<std::string>, std::string>>;
    std::vector<std::string> inputs;  // link labels before the filter, without brackets
    std::string name;                 // cut at its first "@"
    Args args;

    bool operator==(const GraphFilter&) const = default;
};

struct Token {
    std::string token;
    std::string_view rest;  // begins at the terminator, which is not consumed
};

// One token by ffmpeg's av_get_token rules: backslash escapes one character,
// single quotes keep everything up to the next one, and trailing white space
// is dropped unless it was escaped or quoted.
Token av_get_token(std::string_view text, std::string_view terminators);
// How many characters of `text` that token takes, up to its terminator.
std::size_t token_length(std::string_view text, std::string_view terminators);

std::vector<GraphFilter> parse_graph(std::string_view graph);

// Hashes text keys, so that a map keyed by strings is searched with a view.
struct TextHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view text) const { return std::hash<std::string_view>{}(text); }
};

// Graphs parsed once for many checks: the passes and outputs of one export
// share their graphs, and a rebuild repeats most of the last one's.
class GraphCache {
public:
    // The filters of the graph; valid until `forget_unused`.
    const std::vector<GraphFilter>& filters(std::string_view graph);
    // Drops the graphs and filter options not asked for since the last call.
    void forget_unused();

private:
    // The options of one filter read from their text.
    struct Options {
        GraphFilter::Args args;
        bool used = true;
    };
    struct Graph {
        std::vector<GraphFilter> filters;
        std::vector<Options*> options;  // of its filters, in `options_` (whose nodes stay put)
        bool used = true;
    };
    std::unordered_map<std::string, Graph, TextHash, std::equal_to<>> graphs_;
    // Shared by the graphs: a new graph reads only the filters no kept graph has.
    std::unordered_map<std::string, Options, TextHash, std::equal_to<>> options_;
};

// The file a command writes; none for a null output or a command without one.
std::optional<std::filesystem::path> written_file(std::string_view command);

}  // namespace preflight
