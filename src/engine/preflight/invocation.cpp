/*
 * Splits an ffmpeg argument list into global options, inputs and outputs, and breaks filter graph
 * text into filters with unescaped options. Invocation::parse gathers options until a file path
 * claims them, and the File methods answer from that list, the last option winning where a value
 * is asked for. Graph text is read by one routine, read_graph, used directly by parse_graph and
 * through GraphCache, which keeps parsed graphs and shares option lists among them. The cache
 * works in rounds: filters marks what it hands out, and forget_unused erases what stayed unmarked
 * and clears the other marks.
 */
#include "engine/preflight/invocation.hpp"

#include <algorithm>
#include <array>

#include "engine/ffmpeg/containers.hpp"
#include "engine/preflight/tokenize.hpp"
#include "base/text.hpp"
#include "platform/path.hpp"

namespace preflight {
namespace {

// "psnr", "force_fps" and "auto_conversion_filters" are boolean flags too:
// reading a value for them would swallow the output path.
constexpr std::array<std::string_view, 36> no_value_options = {
    "y",          "n",           "an",          "vn",           "sn",
    "dn",         "hide_banner", "stdin",       "shortest",     "copyts",
    "start_at_zero", "re",       "stats",       "benchmark",    "benchmark_all",
    "accurate_seek", "autorotate", "autoscale", "ignore_unknown", "copy_unknown",
    "recast_media", "xerror",    "debug_ts",    "dump",         "hex",
    "vstats",     "qphist",      "report",      "fix_sub_duration", "copyinkf",
    "bitexact",   "find_stream_info", "print_graphs", "psnr", "force_fps",
    "auto_conversion_filters",
};

// Options kept apart from the file they are written next to. The match is on the exact name, so
// "nostdin" needs its own entry although takes_no_value derives it from "stdin".
constexpr std::array<std::string_view, 15> global_options = {
    "y",      "n",         "v",         "lavfi",  "stats",
    "stdin",  "hide_banner", "filter_complex", "loglevel", "progress",
    "filter_complex_script", "nostdin", "benchmark", "report", "xerror",
};

template <std::size_t N>
bool listed(const std::array<std::string_view, N>& names, std::string_view name) {
    return std::find(names.begin(), names.end(), name) != names.end();
}

bool takes_no_value(std::string_view name) {
    if (listed(no_value_options, name)) return true;
    // The negated form of a flag takes no value either: "noautorotate" loses its first two letters
    // and is found as "autorotate". Otherwise it would swallow the argument after it.
    return name.starts_with("no") && listed(no_value_options, name.substr(2));
}

// ffmpeg's graph-level white space.
bool is_graph_space(char c) { return c == ' ' || c == '\n' || c == '\t' || c == '\r'; }

std::string_view skip_graph_space(std::string_view s) {
    while (!s.empty() && is_graph_space(s.front())) s.remove_prefix(1);
    return s;
}

bool is_key_char(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
           c == '/' || c == '_';
}

// Link labels "[x]" at the front of s; a "[" without a later "]" stays.
std::vector<std::string> read_labels(std::string_view& s) {
    std::vector<std::string> labels;
    s = skip_graph_space(s);
    while (!s.empty() && s.front() == '[') {
        std::size_t close = s.find(']', 1);
        if (close == std::string_view::npos) break;
        labels.emplace_back(s.substr(1, close - 1));
        s.remove_prefix(close + 1);
        s = skip_graph_space(s);
    }
    return labels;
}

// Splits at unescaped colons, with the key left empty for positional options: "w=1280:720" gives w
// with "1280", then "720" without a key. An empty option in the middle is kept, so that later
// positions do not shift, while a trailing colon adds nothing.
std::vector<std::pair<std::optional<std::string>, std::string>> split_options(std::string_view options) {
    std::vector<std::pair<std::optional<std::string>, std::string>> args;
    args.reserve(static_cast<std::size_t>(std::count(options.begin(), options.end(), ':')) + 1);
    std::string_view s = options;
    while (true) {
        std::string_view option = skip_graph_space(s);
        if (option.empty()) break;
        std::size_t run = 0;
        while (run < option.size() && is_key_char(option[run])) ++run;
        std::string_view after = skip_graph_space(option.substr(run));
        std::optional<std::string> key;
        std::string_view value_text = option;
        // Only key characters followed by "=" make a key; otherwise the whole option, those
        // characters included, is the value.
        if (run > 0 && !after.empty() && after.front() == '=') {
            key = std::string(option.substr(0, run));
            value_text = after.substr(1);
        }
        Token value = av_get_token(value_text, ":");
        args.emplace_back(std::move(key), std::move(value.token));
        if (value.rest.empty()) break;
        s = value.rest.substr(1);
    }
    return args;
}

}  // namespace

std::optional<std::string_view> File::last(std::string_view name) const {
    for (auto it = options.rbegin(); it != options.rend(); ++it) {
        // Searching from the back makes the later option win: with "-f mp4 -f null" the value is
        // "null".
        if (it->name == name) return it->value;
    }
    return std::nullopt;
}

std::optional<std::string_view> File::simple_filter(bool audio) const {
    for (auto it = options.rbegin(); it != options.rend(); ++it) {
        bool match = it->name == (audio ? "af" : "vf");
        if (!match && it->name == "filter") {
            // Without a stream specifier the graph applies to every stream.
            std::string_view kind = it->spec.substr(0, it->spec.find(':'));
            match = it->spec.empty() || (audio ? kind == "a" : (kind == "v" || kind == "V"));
        }
        if (match) return it->value;
    }
    return std::nullopt;
}

namespace {

bool null_device(std::string_view path) {
    // The Windows device name matches in either case, while the other forms must match exactly.
    return text::to_lower_ascii(path) == "nul" || path == "/dev/null" || path == "-" || path.starts_with("pipe:");
}

}  // namespace

bool File::writes_no_file() const {
    return null_device(path) || path.find("://") != std::string_view::npos || last("f") == "null";
}

std::optional<std::string_view> File::muxer() const {
    if (auto format = last("f")) return format;
    if (null_device(path)) return "null";
    std::string extension = platform::path_to_utf8(platform::path_from_utf8(path).extension());
    // The extension includes its dot, so this covers a name without one and a name that ends in a
    // bare dot.
    if (extension.size() < 2) return std::nullopt;
    std::string ext = text::to_lower_ascii(std::string_view(extension).substr(1));
    // The result is a view that outlives `ext`, so it must not point into that local string.
    return ffmpeg::muxer_for_extension(ext);
}

bool File::disables(bool audio) const {
    std::string_view flag = audio ? "an" : "vn";
    return std::any_of(options.begin(), options.end(), [&](const Opt& o) { return o.name == flag; });
}

// In "ffmpeg -y -ss 5 -i in.mkv -c:v libx264 out.mp4", "-y" becomes global, "-ss" goes to the
// input and "-c:v" to the output. Options left over after the last path belong to no file and are
// dropped.
Invocation Invocation::parse(std::span<const std::string> arguments) {
    Invocation inv;
    if (arguments.empty()) return inv;
    inv.program = arguments[0];
    std::vector<Opt> pending;
    for (std::size_t i = 1; i < arguments.size(); ++i) {
        std::string_view arg = arguments[i];
        // A lone "-" is a path, not an option, and so ends up as an output.
        if (arg.size() > 1 && arg.front() == '-') {
            std::string_view body = arg.substr(1);
            std::size_t colon = body.find(':');
            Opt opt{body.substr(0, colon), colon == std::string_view::npos ? std::string_view() : body.substr(colon + 1),
                    std::nullopt};
            // The next argument is taken even when it starts with a dash, since values such as
            // "-2" are legitimate.
            if (!takes_no_value(opt.name) && i + 1 < arguments.size()) opt.value = std::string_view(arguments[++i]);
            if (opt.name == "i") {
                if (opt.value) inv.inputs.push_back(File{std::move(pending), *opt.value});
                // Clearing gives the moved-from list a known empty state, and also drops the
                // options before a final "-i" that has no value.
                pending.clear();
            } else if (listed(global_options, opt.name)) {
                // `pending` stays as it is: a global option between file options must not cut them
                // off from their file.
                inv.globals.push_back(opt);
            } else {
                pending.push_back(opt);
            }
        } else {
            inv.outputs.push_back(File{std::move(pending), arg});
            pending.clear();
        }
    }
    return inv;
}

std::optional<std::size_t> Invocation::source_input(const std::optional<std::filesystem::path>& source) const {
    if (!source) return std::nullopt;
    for (std::size_t i = 0; i < inputs.size(); ++i) {
        if (platform::path_from_utf8(inputs[i].path) == *source) return i;
    }
    return std::nullopt;
}

namespace {

// The characters that end a token, and those that end a run of plain ones
// (the terminators, backslash and the single quote).
struct TokenStops {
    std::array<bool, 256> stops{}, specials{};

    explicit TokenStops(std::string_view terminators) {
        for (char t : terminators) stops[index(t)] = specials[index(t)] = true;
        specials[index('\\')] = specials[index('\'')] = true;
    }
    // Plain char may be signed, so a byte of UTF-8 text could otherwise give a negative index.
    static std::size_t index(char c) { return static_cast<unsigned char>(c); }
    bool stop(char c) const { return stops[index(c)]; }
    bool special(char c) const { return specials[index(c)]; }
};

}  // namespace

Token av_get_token(std::string_view text, std::string_view terminators) {
    // Runs of plain characters are copied whole: a graph holds long texts.
    const TokenStops stops(terminators);
    std::string_view p = skip_graph_space(text);
    std::string out;
    std::size_t end = 0;  // characters before this mark are never trimmed
    while (!p.empty()) {
        std::size_t run = 0;
        while (run < p.size() && !stops.special(p[run])) ++run;
        out.append(p.substr(0, run));
        p.remove_prefix(run);
        if (p.empty() || stops.stop(p.front())) break;
        const char c = p.front();
        p.remove_prefix(1);
        if (c == '\\') {
            if (p.empty()) {
                // A backslash with nothing after it stands for itself.
                out.push_back(c);
            } else {
                out.push_back(p.front());
                p.remove_prefix(1);
                end = out.size();
            }
        } else {
            // A backslash has no meaning inside quotes, so the next single quote closes the run
            // even right after one. An unclosed quote takes the rest of the text, whose trailing
            // white space can still be trimmed because `end` does not move.
            std::size_t close = p.find('\'');
            out.append(p.substr(0, close));
            if (close == std::string_view::npos) {
                p = {};
            } else {
                p.remove_prefix(close + 1);
                end = out.size();
            }
        }
    }
    while (out.size() > end && is_graph_space(out.back())) out.pop_back();
    return {std::move(out), p};
}

// The count covers leading white space, quotes and backslashes, so it measures the raw text and
// not the unescaped token. It must stop where av_get_token stops, or read_graph would resume in
// the middle of an option list.
std::size_t token_length(std::string_view text, std::string_view terminators) {
    // Read as av_get_token reads, runs of plain characters at a time.
    const TokenStops stops(terminators);
    std::size_t i = text.size() - skip_graph_space(text).size();
    while (i < text.size()) {
        while (i < text.size() && !stops.special(text[i])) ++i;
        if (i == text.size() || stops.stop(text[i])) break;
        if (text[i] == '\\') {
            i += 2;
        } else {
            const std::size_t close = text.find('\'', i + 1);
            i = close == std::string_view::npos ? text.size() : close + 1;
        }
    }
    // Skipping a backslash pair can step one past the end when the backslash is the last
    // character.
    return std::min(i, text.size());
}

namespace {

constexpr std::string_view option_terminators = "[],;";

// The filters of a graph, each one's options read from their text by
// `read_options`.
template <class ReadOptions>
std::vector<GraphFilter> read_graph(std::string_view graph, ReadOptions&& read_options) {
    std::vector<GraphFilter> filters;
    std::string_view s = graph;
    while (true) {
        // For "[0:v]scale=1280:720[a];[a]hflip" the first pass reads the input label "0:v", the
        // name "scale" and the options "1280:720", skips the output label "a" and consumes the
        // semicolon. Each pass consumes a separator or ends the loop, so malformed text cannot
        // hold it here.
        std::vector<std::string> inputs = read_labels(s);
        Token name = av_get_token(s, "=,;[");
        s = name.rest;
        std::vector<std::pair<std::optional<std::string>, std::string>> args;
        if (!s.empty() && s.front() == '=') {
            // The options are cut out still escaped, because GraphCache uses this raw text as its
            // key.
            const std::string_view options = s.substr(1, token_length(s.substr(1), option_terminators));
            s.remove_prefix(1 + options.size());
            args = read_options(options);
        }
        read_labels(s);
        if (!name.token.empty()) {
            std::string base = name.token.substr(0, name.token.find('@'));
            filters.push_back(GraphFilter{std::move(inputs), std::move(base), std::move(args)});
        }
        s = skip_graph_space(s);
        if (s.empty() || (s.front() != ',' && s.front() != ';')) break;
        s.remove_prefix(1);
    }
    return filters;
}

// Escapes are resolved twice, first for the graph and then for the option list. In text='a:b' the
// first pass removes the quotes and the colon then splits the value; text='a\:b' reaches the
// second pass as text=a\:b and yields "a:b".
GraphFilter::Args options_of(std::string_view text) {
    return split_options(av_get_token(text, option_terminators).token);
}

template <class Map>
void forget_unused_in(Map& entries) {
    // Survivors start the next round unmarked, so two calls with no lookup between them empty the
    // map.
    std::erase_if(entries, [](const auto& entry) { return !entry.second.used; });
    for (auto& entry : entries) entry.second.used = false;
}

}  // namespace

std::vector<GraphFilter> parse_graph(std::string_view graph) { return read_graph(graph, options_of); }

const std::vector<GraphFilter>& GraphCache::filters(std::string_view graph) {
    auto it = graphs_.find(graph);
    if (it == graphs_.end()) {
        // A new graph mostly repeats filters of the last ones (one text or crop changed).
        Graph parsed;
        parsed.filters = read_graph(graph, [&](std::string_view text) {
            auto known = options_.find(text);
            if (known == options_.end()) known = options_.emplace(std::string(text), Options{options_of(text)}).first;
            // Pointers to map values survive rehashing, so later insertions leave them valid.
            // Filters without options add no pointer, so this list does not run parallel to
            // `filters`.
            parsed.options.push_back(&known->second);
            // This returns a copy, so the filters of a graph do not depend on the shared entry.
            return known->second.args;
        });
        it = graphs_.emplace(std::string(graph), std::move(parsed)).first;
    }
    it->second.used = true;
    // Kept as long as a graph that holds them.
    for (Options* options : it->second.options) options->used = true;
    // The reference stays good while other graphs are added, since a rehash does not move the
    // elements.
    return it->second.filters;
}

// A graph that survives was asked for in this round, and that lookup also marked its options, so
// the pointers it keeps never refer to an erased entry. Marking one without the other would break
// this.
void GraphCache::forget_unused() {
    forget_unused_in(graphs_);
    forget_unused_in(options_);
}

std::optional<std::filesystem::path> written_file(std::string_view command) {
    std::vector<std::string> arguments = runner::tokenize(command);
    if (arguments.empty()) return std::nullopt;
    Invocation inv = Invocation::parse(arguments);
    if (inv.outputs.empty()) return std::nullopt;
    // With several outputs only the last one counts. `inv` holds views into `arguments`, so the
    // result is built as a path that owns its text before both go out of scope.
    const File& last = inv.outputs.back();
    if (last.last("f") == std::optional<std::string_view>("null")) return std::nullopt;
    return platform::path_from_utf8(last.path);
}

}  // namespace preflight
