/*
 * Looks for the first reason why an ffmpeg command can't do its work and words it as one line of
 * text. The command is split into arguments, measured, parsed into an invocation and then taken
 * through a fixed series of checks: program, inputs, outputs, files named by filters, abilities of
 * the FFmpeg build, times and streams. The first problem found ends the series, so the order
 * decides which one is reported. File status and parsed filter graphs go through caches that the
 * caller can hand in with the context; otherwise they last for one check.
 */
#include "engine/preflight/check.hpp"

#include <algorithm>
#include <filesystem>

#include <fmt/format.h>

#include "base/time_code.hpp"
#include "engine/ffmpeg/command.hpp"
#include "engine/media/media.hpp"
#include "platform/path.hpp"
#include "platform/process.hpp"
#include "platform/read_file.hpp"
#include "engine/preflight/length.hpp"
#include "engine/preflight/tokenize.hpp"
#include "base/text.hpp"

namespace preflight {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view model_header = "rnnoise-nu model file version";
// The header takes 29 of these bytes, which leaves 19 for white space and the version number.
constexpr std::size_t model_bytes_read = 48;

// Follows symbolic links, as fs::status does. A path whose status can't be read is not regular.
bool is_regular(FileFacts& files, std::string_view path) { return fs::is_regular_file(files.of(path).status); }

// Weaker than is_regular: a folder or a device passes as well, and only a failed status query
// doesn't.
bool has_metadata(FileFacts& files, std::string_view path) { return !files.of(path).error; }

// A keyed argument, or the first argument when no argument has one of the keys and it has no key itself.
std::optional<std::string_view> keyed_argument(const GraphFilter& filter, std::initializer_list<std::string_view> keys,
                                               bool positional_fallback) {
    // The loop doesn't stop at a match, so the last argument with a fitting key wins, and a key
    // always wins over position. For arnndn, "a.rnnn" is found by position, while "mix=0.5" has a
    // key that doesn't fit and gives nothing.
    std::optional<std::string_view> found;
    for (const auto& [key, value] : filter.args)
        if (key && std::find(keys.begin(), keys.end(), *key) != keys.end()) found = value;
    if (!found && positional_fallback && !filter.args.empty() && !filter.args.front().first)
        found = filter.args.front().second;
    return found;
}

std::optional<std::string> model_problem(std::string_view model) {
    fs::path path = platform::path_from_utf8(model);
    std::error_code ec;
    auto status = fs::status(path, ec);
    if (ec) return fmt::format("The denoise model is missing: {}", model);
    // Stays empty for a folder, a pipe or a read refused for a reason other than a system error.
    // The header test below then reports that the file isn't a model.
    std::string head;
    // Only a regular file is opened: opening a named pipe would block.
    if (fs::is_regular_file(status)) {
        // Opened without waiting: a pipe put in the file's place is refused.
        auto start = platform::read_file_start(path, model_bytes_read);
        if (start) head.assign(start->begin(), start->end());
        else if (start.error().kind == platform::ReadFileError::Kind::System)
            return fmt::format("The denoise model can't be read: {} ({})", model, start.error().text());
    }
    // The read can end in the middle of a character, and the file may not be text at all, so the
    // decoding has to accept any bytes.
    std::string decoded = text::decode_lossy(head);
    std::string not_a_model = fmt::format("The denoise model isn't an rnnoise model (.rnnn) file: {}", model);
    if (!std::string_view(decoded).starts_with(model_header)) return not_a_model;
    auto words = text::split_white_space(std::string_view(decoded).substr(model_header.size()));
    if (words.empty()) return not_a_model;
    std::string_view word = words.front();
    // One leading plus sign is allowed: "+1" is read as version 1.
    if (!word.empty() && word.front() == '+') word.remove_prefix(1);
    auto version = text::parse_unsigned(word);
    // A number beyond 32 bits is taken as a sign of some other file, not as an unsupported
    // version. 4294967295 is still reported as a version, 4294967296 isn't.
    if (!version || *version > 0xFFFFFFFFu) return not_a_model;
    if (*version != 1) return fmt::format("The denoise model is version {}; arnndn reads version 1: {}", *version, model);
    return std::nullopt;
}

// Addresses with a scheme, standard input and pipes have no file status to look up, so the test
// for a missing input must leave them out.
bool skipped_input(std::string_view path) {
    return path.find("://") != std::string_view::npos || path == "-" || path.starts_with("pipe:");
}


// The two plain ffmpeg names are judged by what the tool check found, and pass when there is no
// tool check. Another name is looked up only if it contains a slash or backslash; a bare one
// passes, as it names no place to look in.
std::optional<std::string> program_problem(std::string_view program, const CheckContext& context, FileFacts& files) {
    if (program == "ffmpeg" || program == "ffmpeg.exe") {
        if (context.tools)
            if (auto missing = context.tools->ffmpeg.missing())
                return fmt::format("FFmpeg can't be started ({}) — set its path under FFmpeg paths", missing->error);
        return std::nullopt;
    }
    if (program.find('/') != std::string_view::npos || program.find('\\') != std::string_view::npos) {
        if (!is_regular(files, program)) return fmt::format("The program doesn't exist: {}", program);
    }
    return std::nullopt;
}

// Tests run from the folder to the file: parent folder, output being a folder, output being an
// input, and last an existing file without -y. An output that doesn't exist yet is done after the
// first two.
std::optional<std::string> output_problem(const File& output, const Invocation& invocation, bool overwrite,
                                          FileFacts& files) {
    if (output.writes_no_file()) return std::nullopt;
    fs::path path = platform::path_from_utf8(output.path);
    fs::path parent = path.parent_path();
    // A bare file name has an empty parent, meaning the current folder, and needs no test.
    if (!parent.empty() && !fs::is_directory(files.of(platform::path_to_utf8(parent)).status))
        return fmt::format("The output folder doesn't exist: {}", platform::path_text(parent));
    const fs::file_status status = files.of(output.path).status;
    if (fs::is_directory(status)) return fmt::format("The output is a folder, not a file: {}", output.path);
    // A file not there yet has no canonical form: nothing it could overwrite.
    if (status.type() == fs::file_type::not_found) return std::nullopt;
    std::error_code ec;
    // The canonical form resolves links and dots, so "./a.mp4" and "a.mp4" are recognised as one
    // file.
    fs::path canonical = fs::canonical(path, ec);
    if (ec) return std::nullopt;
    // Comes before the test for -y, because permission to overwrite doesn't make it possible to
    // read and replace the same file. An input without a canonical form, such as a network
    // address, is passed over.
    for (const auto& input : invocation.inputs) {
        std::error_code input_ec;
        fs::path input_canonical = fs::canonical(platform::path_from_utf8(input.path), input_ec);
        if (!input_ec && input_canonical == canonical)
            return fmt::format("The output would overwrite its own input: {}", output.path);
    }
    if (!overwrite) return fmt::format("{} already exists, and without -y ffmpeg won't overwrite it", output.path);
    return std::nullopt;
}

// `fonts_found` holds the font files already found in this command: every
// line of a text names the same one.
std::optional<std::string> filter_file_problem(const GraphFilter& filter, std::vector<std::string_view>& fonts_found,
                                               FileFacts& files) {
    if (filter.name == "arnndn") {
        if (auto model = keyed_argument(filter, {"m", "model"}, true)) return model_problem(*model);
    } else if (filter.name == "drawtext") {
        // The first argument without a key counts as the font file, which is why the text file
        // below is looked up by its key alone.
        if (auto font = keyed_argument(filter, {"fontfile"}, true);
            font && std::find(fonts_found.begin(), fonts_found.end(), *font) == fonts_found.end()) {
            if (!is_regular(files, *font))
                return fmt::format("The {} drawtext reads is missing: {}", "font", *font);
            // Only fonts that exist get here, as a missing one has already returned. The stored
            // views point into the filters' arguments, which must outlive the list.
            fonts_found.push_back(*font);
        }
        if (auto textfile = keyed_argument(filter, {"textfile"}, false); textfile && !is_regular(files, *textfile))
            return fmt::format("The {} drawtext reads is missing: {}", "text file", *textfile);
    }
    return std::nullopt;
}

bool is_codec_name(std::string_view name) {
    return std::any_of(ENCODER_CODECS.begin(), ENCODER_CODECS.end(), [&](const EncoderCodec& r) { return r.codec == name; });
}

// A path that ends in a separator has no file name and is shown whole; "/a/b.mp4" is shown as
// "b.mp4".
std::string file_name_text(std::string_view path) {
    fs::path p = platform::path_from_utf8(path);
    if (!p.has_filename()) return std::string(path);
    return platform::path_text(p.filename());
}

// Goes through the outputs one by one, with encoder names, hardware and muxer in that order, and
// looks at the filters only when every output has passed.
std::optional<std::string> build_problem(const ToolCheck& tools, const Invocation& invocation,
                                         const std::vector<const GraphFilter*>& filters) {
    for (const auto& output : invocation.outputs) {
        for (const auto& o : output.options) {
            // "copy" passes the stream through without encoding, so there is no encoder to look
            // for.
            if (!o.value || *o.value == "copy") continue;
            if (o.name != "vcodec" && o.name != "acodec" && o.name != "codec" && o.name != "c") continue;
            // ffmpeg also takes the name of a codec here and picks an encoder for it, so a name
            // from the codec table isn't reported even though no encoder is called that.
            if (tools.lacks_encoder(*o.value) && !is_codec_name(*o.value))
                return fmt::format("This FFmpeg build has no '{}' encoder", *o.value);
        }
        if (auto encoder = kind_encoder(output, StreamKind::Video)) {
            HwStatus status = tools.hardware_status(*encoder);
            // An encoder that works only in 8 bits is a problem only when the output asks for a
            // deep pixel format by name. A status that is neither Works nor Fails raises no
            // problem.
            if (auto works = std::get_if<HwStatus::Works>(&status.value); works && !works->ten_bit) {
                if (auto pix_fmt = output.last("pix_fmt"); pix_fmt && media::is_deep_pix_fmt(*pix_fmt))
                    return fmt::format("{} can't encode 10-bit video on this machine (-pix_fmt {})", *encoder, *pix_fmt);
            } else if (auto fails = std::get_if<HwStatus::Fails>(&status.value)) {
                return fmt::format("{} can't run on this machine: {}", *encoder, fails->reason);
            }
        }
        if (auto format = output.muxer(); format && *format != "null" && tools.lacks_muxer(*format))
            return fmt::format("This FFmpeg build can't write {} (no '{}' muxer)", file_name_text(output.path), *format);
    }
    // Collects each lacking name once, in order of first use, so that one message can list them
    // all: a graph using the same lacking filter three times still gives the wording for one.
    std::vector<std::string_view> lacking;
    for (const GraphFilter* f : filters)
        if (tools.lacks_filter(f->name) && std::find(lacking.begin(), lacking.end(), f->name) == lacking.end())
            lacking.push_back(f->name);
    if (lacking.size() == 1) return fmt::format("This FFmpeg build has no '{}' filter", lacking[0]);
    if (lacking.size() > 1) return fmt::format("This FFmpeg build has none of these filters: {}", fmt::join(lacking, ", "));
    return std::nullopt;
}

// Gathers the filters of the complex graph first, then those of each output's own filter options.
// The pointers lead into graphs held by the cache, so the cache must outlive the result and must
// not move earlier graphs when it takes in another.
std::vector<const GraphFilter*> collect_filters(const Invocation& invocation, GraphCache& graphs) {
    std::vector<const GraphFilter*> filters;
    for (const GraphFilter& f : complex_graph(invocation, graphs)) filters.push_back(&f);
    for (const auto& output : invocation.outputs)
        for (const auto& o : output.options)
            if ((o.name == "filter" || o.name == "vf" || o.name == "af") && o.value)
                for (const GraphFilter& f : graphs.filters(*o.value)) filters.push_back(&f);
    return filters;
}

}  // namespace

// Asks the file system once for each path text and keeps the answer, errors included. A file that
// changes later is still reported as first seen, so the lifetime of this object bounds how old an
// answer can be. Two spellings of one path are two entries.
const FileFacts::Fact& FileFacts::of(std::string_view path) {
    auto it = facts_.find(path);
    if (it == facts_.end()) {
        Fact fact;
        fact.status = fs::status(platform::path_from_utf8(path), fact.error);
        it = facts_.emplace(std::string(path), fact).first;
    }
    return it->second;
}

std::optional<std::string> timing_problem(const Invocation& invocation, const MediaInfo* source) {
    if (source) {
        // Only the start of the input that is the known source can be compared with its duration;
        // the -ss of other inputs isn't looked at.
        if (auto position = invocation.source_input(source->path)) {
            if (auto start_text = invocation.inputs[*position].last("ss")) {
                auto start = time_code::parse_timecode(*start_text);
                // A duration of 0 or less is treated as unknown and a start that can't be parsed
                // is let through. With a source of 60 seconds, a start at 60 is already a problem
                // and one at 59.9 isn't.
                if (start && source->duration > 0 && *start >= source->duration)
                    return fmt::format("The command starts at {}, after the end of the source ({})",
                                       time_code::format_duration(*start), time_code::format_duration(source->duration));
            }
        }
    }
    // Shared by inputs and outputs, since -t may stand before either. Zero and negative lengths
    // are reported; a length that can't be parsed isn't.
    auto length_problem = [](const File& file) -> std::optional<std::string> {
        auto length_text = file.last("t");
        if (!length_text) return std::nullopt;
        auto length = time_code::parse_timecode(*length_text);
        if (length && *length <= 0) return fmt::format("-t {} leaves nothing to encode", *length_text);
        return std::nullopt;
    };
    for (const auto& input : invocation.inputs)
        if (auto p = length_problem(input)) return p;
    for (const auto& output : invocation.outputs)
        if (auto p = length_problem(output)) return p;
    return std::nullopt;
}

std::optional<std::string> problem(const Invocation& invocation, const CheckContext& context) {
    // The later checks take at least one input and one output for granted, so these two come
    // first.
    if (invocation.inputs.empty()) return std::string("The command names no input file (-i)");
    if (invocation.outputs.empty()) return std::string("The command names no output file");
    // Used when the caller shares no cache. It has to live as long as `filters`, whose pointers
    // lead into it.
    GraphCache own;
    GraphCache& graphs = context.graphs ? *context.graphs : own;
    const auto filters = collect_filters(invocation, graphs);
    FileFacts own_files;
    FileFacts& files = context.files ? *context.files : own_files;

    if (auto p = program_problem(invocation.program, context, files)) return p;
    for (const auto& input : invocation.inputs) {
        if (skipped_input(input.path)) continue;
        if (!has_metadata(files, input.path)) return fmt::format("The input file is missing: {}", input.path);
    }
    // -y applies to the whole command, so it is looked up once among the global options and holds
    // for every output.
    const bool overwrite =
        std::any_of(invocation.globals.begin(), invocation.globals.end(), [](const Opt& o) { return o.name == "y"; });
    for (const auto& output : invocation.outputs)
        if (auto p = output_problem(output, invocation, overwrite, files)) return p;
    // Kept across all filters of the command, so a font named by many drawtext filters is looked
    // up only once.
    std::vector<std::string_view> fonts_found;
    for (const GraphFilter* filter : filters)
        if (auto p = filter_file_problem(*filter, fonts_found, files)) return p;
    // Without tool results nothing is known about the build, and these checks are left out.
    if (context.tools)
        if (auto p = build_problem(*context.tools, invocation, filters)) return p;
    // From here on the source's details count, after everything that can be told from the command,
    // the files and the build.
    if (auto p = timing_problem(invocation, context.source)) return p;
    for (const auto& output : invocation.outputs)
        if (auto p = stream_problem(invocation, output, context.source, graphs)) return p;
    return std::nullopt;
}

namespace {

// A problem shows on one line: a line break or other control character that
// came with a path of the command is written as an escape.
std::optional<std::string> one_line(std::optional<std::string> problem) {
    if (!problem) return problem;
    return text::escape_controls(*problem);
}

Verdict checked(std::string_view command, const CheckContext& context) {
    // Such a path splits the command wherever it stands, so no later reading is sound.
    if (context.source)
        if (auto p = ffmpeg::source_path_problem(platform::path_text(context.source->path))) return {std::move(p)};
    auto arguments = runner::tokenize(command);
    // Caught before parsing, so the invocation is always made from at least one argument.
    if (arguments.empty()) return {"The command is empty"};
    // Measured on the split arguments, before any of them is interpreted.
    if (auto p = length_problem(arguments)) return {std::move(p)};
    auto invocation = Invocation::parse(arguments);
    return {problem(invocation, context)};
}

}  // namespace

// The only way out to callers, so every message passes through the escaping whichever check it
// came from. A command without a problem gives a verdict that holds none.
Verdict check(std::string_view command, const CheckContext& context) {
    return {one_line(checked(command, context).problem)};
}

}  // namespace preflight
