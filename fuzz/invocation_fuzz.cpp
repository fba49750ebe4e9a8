// A hand-edited command taken apart the way the check reads it: options,
// inputs and outputs, and every filter graph by ffmpeg's escaping rules.
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/preflight/check.hpp"
#include "engine/preflight/invocation.hpp"
#include "engine/preflight/tokenize.hpp"
#include "support/fuzz_support.hpp"

namespace {

using preflight::File;
using preflight::Opt;

// Every text of a parsed command is a view into one of its arguments.
bool views_an_argument(std::string_view view, const std::vector<std::string>& arguments) {
    // An empty view may point nowhere, so it is accepted before any address is compared.
    if (view.empty()) return true;
    return std::any_of(arguments.begin(), arguments.end(), [&](const std::string& a) {
        // The built-in comparison of pointers into different strings has no specified result;
        // std::less_equal gives a total order, which this search across all arguments needs.
        std::less_equal<const char*> le;
        // Compares addresses, not text: in "abcd" a view of "bc" spans offsets 1 to 3 and passes,
        // while an equal text stored elsewhere fails. This catches a parser that hands out views
        // of a temporary.
        return le(a.data(), view.data()) && le(view.data() + view.size(), a.data() + a.size());
    });
}

void require_views(const Opt& o, const std::vector<std::string>& arguments) {
    fuzz::require(views_an_argument(o.name, arguments), "an option name views its argument", o.name);
    fuzz::require(views_an_argument(o.spec, arguments), "an option specifier views its argument", o.spec);
    if (o.value) fuzz::require(views_an_argument(*o.value, arguments), "an option value views its argument", *o.value);
}

void read_graph(std::string_view graph) {
    for (const auto& filter : preflight::parse_graph(graph)) {
        // An instance label must not stay in the name: "scale@big" has to come out as "scale".
        fuzz::require(filter.name.find('@') == std::string::npos, "a filter name is cut at its '@'", filter.name);
    }
}

// Each option value goes through the graph reader, whatever the option, so that reader also meets
// text never meant as a graph. A map value is further tried with both stream kinds and three graph
// kinds, with and without a number: 12 calls.
void read_file(const File& file, const std::vector<std::string>& arguments, bool output) {
    fuzz::require(views_an_argument(file.path, arguments), "a file path views its argument", file.path);
    for (const auto& o : file.options) {
        require_views(o, arguments);
        if (o.value) read_graph(*o.value);
        if (o.name == "map" && o.value) {
            for (auto kind : {preflight::StreamKind::Video, preflight::StreamKind::Audio})
                for (auto graph : {preflight::GraphKind::Video, preflight::GraphKind::Audio, preflight::GraphKind::Mixed}) {
                    (void)preflight::map_feed(*o.value, kind, std::nullopt, graph);
                    (void)preflight::map_feed(*o.value, kind, 0, graph);
                }
        }
    }
    (void)file.last("t");
    (void)file.simple_filter(true);
    (void)file.simple_filter(false);
    (void)file.disables(true);
    // The muxer and the encoders are asked of outputs only; inputs stop here.
    if (output) {
        (void)file.muxer();
        (void)preflight::kind_encoder(file, preflight::StreamKind::Video);
        (void)preflight::kind_encoder(file, preflight::StreamKind::Audio);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view command = fuzz::as_text(data, size);
    // The raw bytes are read as a graph first, so the graph reader is reached even by input that
    // splits into no arguments or has no filter option around it.
    read_graph(command);

    // Must outlive the invocation, whose texts are views into these strings; a temporary here
    // would leave them dangling.
    const auto arguments = runner::tokenize(command);
    // Parsing and front() below need at least one argument.
    if (arguments.empty()) return 0;
    const auto invocation = preflight::Invocation::parse(arguments);
    fuzz::require(invocation.program == arguments.front(), "the program is the first argument");
    for (const auto& o : invocation.globals) require_views(o, arguments);
    for (const auto& input : invocation.inputs) read_file(input, arguments, false);
    for (const auto& output : invocation.outputs) read_file(output, arguments, true);
    // A fresh cache for each input, so that no result depends on the inputs before it.
    preflight::GraphCache graphs;
    (void)preflight::complex_graph(invocation, graphs);
    (void)invocation.source_input(std::filesystem::path("in.mp4"));
    (void)preflight::written_file(command);
    return 0;
}
