// The command writer's quoting and escaping: any overlay line, font path,
// source and output path written into a command reads back unchanged through
// the command reader and the filter graph reader, from the stored form and
// from the one-line form.
#include <string>
#include <string_view>
#include <vector>

#include "engine/ffmpeg/command.hpp"
#include "engine/ffmpeg/filter_text.hpp"
#include "engine/ffmpeg/spec.hpp"
#include "engine/preflight/invocation.hpp"
#include "engine/preflight/tokenize.hpp"
#include "support/fuzz_support.hpp"

namespace {

// The input cut at NUL bytes, which no command line can carry: line, font,
// source, output.
std::vector<std::string> fields(std::string_view bytes) {
    std::vector<std::string> out;
    std::size_t start = 0;
    while (out.size() < 3) {
        const std::size_t nul = bytes.find('\0', start);
        if (nul == std::string_view::npos) break;
        out.emplace_back(bytes.substr(start, nul - start));
        start = nul + 1;
    }
    out.emplace_back(bytes.substr(start));
    out.resize(4);
    return out;
}

std::string shown(const std::vector<std::string>& arguments) {
    std::string out;
    for (const auto& a : arguments) out += "[" + a + "]";
    return out;
}

void read_back(const std::string& command, const CommandSpec& spec, const ffmpeg::TextDraw::Text& text) {
    const std::vector<std::string> arguments = runner::tokenize(command);
    fuzz::require(!arguments.empty(), "a command has arguments", command);
    const auto invocation = preflight::Invocation::parse(arguments);
    fuzz::require(invocation.inputs.size() == 1, "the command has one input", shown(arguments));
    fuzz::require(invocation.inputs[0].path == spec.input, "the source path reads back", shown(arguments));
    fuzz::require(!invocation.outputs.empty() && invocation.outputs.back().path == spec.output,
                  "the output path reads back", shown(arguments));

    const auto graph = invocation.outputs.back().simple_filter(false);
    fuzz::require(bool(graph), "the output has its video graph", shown(arguments));
    const auto filters = preflight::parse_graph(*graph);
    const preflight::GraphFilter* drawtext = nullptr;
    for (const auto& f : filters)
        if (f.name == "drawtext") drawtext = &f;
    fuzz::require(drawtext != nullptr, "the graph holds the drawtext filter", *graph);
    std::optional<std::string> line, font;
    for (const auto& [key, value] : drawtext->args) {
        if (key == "text") line = value;
        if (key == "fontfile") font = value;
    }
    fuzz::require(line == text.text, "the overlay line reads back", *graph);
    fuzz::require(font == ffmpeg::filter_path(text.font_path), "the font path reads back", *graph);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto parts = fields(fuzz::as_text(data, size));
    // Drawn text never holds a double quote (the overlay writes typographic
    // ones); paths holding one are refused before a command is written.
    if (parts[0].find('"') != std::string::npos) return 0;

    CommandSpec spec;
    // Media paths are absolute: the application never writes a relative one.
    spec.input = "/" + parts[2];
    spec.output = "/" + parts[3];
    spec.start = 1;
    spec.end = 3;
    spec.preset = "medium";
    ffmpeg::TextDraw::Text text;
    text.text = parts[0];
    text.font_path = "/" + parts[1];
    text.size = 24;
    spec.texts = {{text}};
    if (ffmpeg::command_path_problem(spec)) return 0;

    const std::string command = ffmpeg::generate_command(spec);
    read_back(command, spec, text);
    read_back(ffmpeg::flatten_command(command), spec, text);
    return 0;
}
