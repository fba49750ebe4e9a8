/*
 * Checks how an ffmpeg command line becomes an Invocation and what can then be asked of its files.
 * Commands are tokenized first, then parsed into global options, inputs and outputs, with options
 * attached to the file that follows them. Parsed paths are views into the argument strings, so the
 * helpers keep those strings alive beside the result. Later tests query single files for their
 * last option value, simple filter, muxer and disabled streams, and whole commands for the source
 * input and the written file.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "engine/preflight/invocation.hpp"
#include "engine/preflight/tokenize.hpp"

namespace preflight {
// Found by googletest through argument-dependent lookup, hence the namespace. An option with a
// specifier and value prints as -c:v <libx264>, a bare flag as -y.
void PrintTo(const Opt& o, std::ostream* os) {
    *os << "-" << o.name << (o.spec.empty() ? "" : ":") << o.spec;
    if (o.value) *os << " <" << *o.value << ">";
}
}  // namespace preflight

namespace {

using preflight::File;
using preflight::Invocation;
using preflight::Opt;

// "-name:spec value" in a compact form for the expectations.
std::vector<std::string> describe(const std::vector<Opt>& options) {
    std::vector<std::string> out;
    for (const Opt& o : options) {
        std::string s = std::string(o.name);
        if (!o.spec.empty()) s += ":" + std::string(o.spec);
        // A flag without a value stays a bare name, so "an" differs from an option given an empty
        // value, which would end in "=".
        if (o.value) s += "=" + std::string(*o.value);
        out.push_back(s);
    }
    return out;
}

// Keeps the arguments together with the views into them. Copying a Parsed would leave the copy's
// views pointing at the strings of the original.
struct Parsed {
    std::vector<std::string> args;
    Invocation inv;
};

Parsed parse(const std::string& command) {
    Parsed p{runner::tokenize(command), {}};
    // Parsing waits until the arguments are in their final vector, because the views point into
    // p.args. Returning p by move hands over the vector's buffer, so they stay valid.
    p.inv = Invocation::parse(p.args);
    return p;
}

TEST(InvocationParse, GeneratedSecondPassCommand) {
    Parsed p = parse(
        "ffmpeg \\\n  -y \\\n  -ss 00:00:05.000 \\\n  -i \"/m/a b.mp4\" \\\n  -t 00:00:10.000 \\\n  -vf \"scale=2:2\" \\\n"
        "  -map 0:V:0 \\\n  -map 0:a:0 \\\n  -c:v libx264 \\\n  -b:v 900k \\\n  -pass 2 \\\n  -passlogfile \"/o/a_passlog\" \\\n"
        "  -c:a aac \\\n  -b:a 192k \\\n  \"/o/a.mp4\"");
    const Invocation& inv = p.inv;
    EXPECT_EQ(inv.program, "ffmpeg");
    EXPECT_THAT(describe(inv.globals), testing::ElementsAre("y"));
    // A fatal assertion, so the test ends here instead of indexing an empty vector below.
    ASSERT_EQ(inv.inputs.size(), 1u);
    EXPECT_EQ(inv.inputs[0].path, "/m/a b.mp4");
    EXPECT_THAT(describe(inv.inputs[0].options), testing::ElementsAre("ss=00:00:05.000"));
    ASSERT_EQ(inv.outputs.size(), 1u);
    EXPECT_EQ(inv.outputs[0].path, "/o/a.mp4");
    EXPECT_THAT(describe(inv.outputs[0].options),
                testing::ElementsAre("t=00:00:10.000", "vf=scale=2:2", "map=0:V:0", "map=0:a:0", "c:v=libx264",
                                     "b:v=900k", "pass=2", "passlogfile=/o/a_passlog", "c:a=aac", "b:a=192k"));
}

// The same -t belongs to the input when it stands before -i and to the output when it stands after
// the input path.
TEST(InvocationParse, GifAndFirstPassShapes) {
    Parsed gif = parse("ffmpeg -y -ss 1 -t 2 -i in.mp4 -t 2 -an -c:v gif -loop 0 out.gif");
    ASSERT_EQ(gif.inv.inputs.size(), 1u);
    EXPECT_THAT(describe(gif.inv.inputs[0].options), testing::ElementsAre("ss=1", "t=2"));
    ASSERT_EQ(gif.inv.outputs.size(), 1u);
    EXPECT_THAT(describe(gif.inv.outputs[0].options), testing::ElementsAre("t=2", "an", "c:v=gif", "loop=0"));
    // No -f is given here, so the muxer comes from the .gif extension; in the second command -f
    // null decides it.
    EXPECT_EQ(gif.inv.outputs[0].muxer(), "gif");

    Parsed first = parse("ffmpeg -y -i in.mp4 -c:v libx264 -pass 1 -an -f null NUL");
    ASSERT_EQ(first.inv.outputs.size(), 1u);
    EXPECT_EQ(first.inv.outputs[0].path, "NUL");
    EXPECT_EQ(first.inv.outputs[0].muxer(), "null");
    // The argument picks the stream kind: true asks about audio, which -an turns off, and false
    // asks about video.
    EXPECT_TRUE(first.inv.outputs[0].disables(true));
    EXPECT_FALSE(first.inv.outputs[0].disables(false));
}

// Option lists and path lists run in parallel, one entry per file. In the rows {{}} means one file
// without options, while {} means no file at all.
struct ParseCase {
    const char* label;
    const char* command;
    std::vector<std::string> globals;
    std::vector<std::vector<std::string>> input_options;  // per input
    std::vector<std::string> input_paths;
    std::vector<std::vector<std::string>> output_options;
    std::vector<std::string> output_paths;
};

class ParseTable : public testing::TestWithParam<ParseCase> {};

TEST_P(ParseTable, GroupsOptionsByFile) {
    const ParseCase& c = GetParam();
    Parsed p = parse(c.command);
    EXPECT_EQ(describe(p.inv.globals), c.globals);
    std::vector<std::vector<std::string>> in_opts, out_opts;
    std::vector<std::string> in_paths, out_paths;
    for (const File& f : p.inv.inputs) {
        in_opts.push_back(describe(f.options));
        in_paths.emplace_back(f.path);
    }
    for (const File& f : p.inv.outputs) {
        out_opts.push_back(describe(f.options));
        out_paths.emplace_back(f.path);
    }
    // Whole lists are compared, so a wrong number of files fails cleanly with no index out of
    // range.
    EXPECT_EQ(in_opts, c.input_options);
    EXPECT_EQ(in_paths, c.input_paths);
    EXPECT_EQ(out_opts, c.output_options);
    EXPECT_EQ(out_paths, c.output_paths);
}

// An option that is not known as a flag takes the next argument as its value: -newflag consumes b,
// which leaves no output. A value may itself start with a dash, as in -map -1. Globals are
// collected wherever they stand, and options after the last output are dropped.
INSTANTIATE_TEST_SUITE_P(
    Cases, ParseTable,
    testing::Values(
        ParseCase{"no_prefixed_flags", "ffmpeg -nostdin -noautorotate -i a -nostats b", {"nostdin"},
                  {{"noautorotate"}}, {"a"}, {{"nostats"}}, {"b"}},
        ParseCase{"globals_anywhere", "ffmpeg -i a -filter_complex \"[0:a]anull[x]\" -loglevel error -map [x] b",
                  {"filter_complex=[0:a]anull[x]", "loglevel=error"}, {{}}, {"a"}, {{"map=[x]"}}, {"b"}},
        ParseCase{"value_starting_with_dash", "ffmpeg -i a -map -1 b", {}, {{}}, {"a"}, {{"map=-1"}}, {"b"}},
        ParseCase{"flags_psnr_force_fps_and_negated_conversion_filters",
                  "ffmpeg -i a -psnr -force_fps -noauto_conversion_filters b", {}, {{}}, {"a"},
                  {{"psnr", "force_fps", "noauto_conversion_filters"}}, {"b"}},
        ParseCase{"unlisted_flag_swallows_output", "ffmpeg -i a -newflag b", {}, {{}}, {"a"}, {}, {}},
        ParseCase{"specifier_split_at_first_colon", "ffmpeg -i a -c:v:0 libx264 -filter:a:1 anull b", {}, {{}},
                  {"a"}, {{"c:v:0=libx264", "filter:a:1=anull"}}, {"b"}},
        ParseCase{"trailing_options_dropped", "ffmpeg -i a b -c:v libx264", {}, {{}}, {"a"}, {{}}, {"b"}},
        ParseCase{"dangling_input_flag", "ffmpeg -i a b -i", {}, {{}}, {"a"}, {{}}, {"b"}},
        ParseCase{"lone_dash_and_empty_are_outputs", "ffmpeg -i a - \"\"", {}, {{}}, {"a"}, {{}, {}}, {"-", ""}},
        ParseCase{"two_inputs_two_outputs", "ffmpeg -y -ss 1 -i a -i b -an c -vn d", {"y"}, {{"ss=1"}, {}},
                  {"a", "b"}, {{"an"}, {"vn"}}, {"c", "d"}},
        ParseCase{"last_option_without_value", "ffmpeg -i a b -t", {}, {{}}, {"a"}, {{}}, {"b"}}),
    [](const testing::TestParamInfo<ParseCase>& info) { return std::string(info.param.label); });

TEST(InvocationParse, ArgumentsMustOutliveTheViews) {
    std::vector<std::string> args = {"ffmpeg", "-i", std::string(64, 'a'), "out.mp4"};
    Invocation inv = Invocation::parse(args);
    ASSERT_EQ(inv.inputs.size(), 1u);
    // Equal data pointers prove that the path is a view of args[2] and not a copy, so destroying
    // or changing args would leave it dangling.
    EXPECT_EQ(inv.inputs[0].path.data(), args[2].data());
}

// Parses output arguments and returns the last output. The caller owns storage and must keep it
// alive and unchanged while using the File, whose views point into it.
File file_of(const std::vector<std::string>& args, std::vector<std::string>& storage) {
    storage = args;
    // The first argument is read as the program name, so one is put in front. This has to precede
    // parsing, as the insertion shifts the strings.
    storage.insert(storage.begin(), "ffmpeg");
    Invocation inv = Invocation::parse(storage);
    EXPECT_EQ(inv.outputs.size(), 1u);
    // The expectation above does not stop the function, so an empty list is handled here before
    // back() could be called on it.
    return inv.outputs.empty() ? File{} : inv.outputs.back();
}

TEST(FileQueries, LastValueOfAnySpecifier) {
    std::vector<std::string> storage;
    File f = file_of({"-pix_fmt", "yuv420p", "-pix_fmt:v:0", "nv12", "out.mp4"}, storage);
    EXPECT_EQ(f.last("pix_fmt"), "nv12");
    EXPECT_EQ(f.last("crf"), std::nullopt);
}

struct FilterCase {
    std::vector<std::string> args;
    std::optional<std::string> video;
    std::optional<std::string> audio;
};

// An option without a specifier counts for both video and audio, and the last match wins: -vf a
// -af b -filter x gives x for both, while -filter x -filter:v b gives b for video and x for audio.
// The specifiers av and s match neither kind, and -filter_complex is not a simple filter.
TEST(FileQueries, SimpleFilterTakesTheLastMatchingOption) {
    std::vector<FilterCase> cases = {
        {{"-vf", "scale=2:2", "o"}, "scale=2:2", std::nullopt},
        {{"-vf", "a", "-filter:v", "b", "-af", "c", "o"}, "b", "c"},
        {{"-filter:V", "b", "-filter:a:1", "c", "o"}, "b", "c"},
        {{"-filter", "x", "-filter_complex", "y", "o"}, "x", "x"},
        {{"-vf", "a", "-af", "b", "-filter", "x", "o"}, "x", "x"},
        {{"-filter", "x", "-filter:v", "b", "o"}, "b", "x"},
        {{"-filter:av", "x", "-filter:s", "y", "o"}, std::nullopt, std::nullopt},
        {{"-af", "a", "-vf", "b", "-filter:a", "c", "o"}, "b", "c"},
    };
    for (const FilterCase& c : cases) {
        std::vector<std::string> storage;
        File f = file_of(c.args, storage);
        // Copies the view into an owned string so that both sides of the comparison have the same
        // type.
        auto as_string = [](std::optional<std::string_view> v) {
            return v ? std::optional<std::string>(std::string(*v)) : std::nullopt;
        };
        EXPECT_EQ(as_string(f.simple_filter(false)), c.video) << testing::PrintToString(c.args);
        EXPECT_EQ(as_string(f.simple_filter(true)), c.audio) << testing::PrintToString(c.args);
    }
}

// The last -f comes first, then null devices, "-" and pipes, then the extension regardless of
// case. A leading dot as in /o/.mp4 is part of the file name, and a dot in a directory name does
// not count, so neither yields a muxer.
TEST(FileQueries, MuxerByFormatPathAndExtension) {
    struct Case {
        std::vector<std::string> args;
        std::optional<std::string> muxer;
    };
    std::vector<Case> cases = {
        {{"-f", "matroska", "out.mp4"}, "matroska"},
        {{"-f", "mp4", "-f", "webm", "x"}, "webm"},
        {{"nul"}, "null"},
        {{"NUL"}, "null"},
        {{"/dev/null"}, "null"},
        {{"-"}, "null"},
        {{"pipe:1"}, "null"},
        {{"/o/clip.MKV"}, "matroska"},
        {{"/o/clip.m4v"}, "mp4"},
        {{"/o/clip.m4a"}, "mp4"},
        {{"/o/clip.mka"}, "matroska"},
        {{"/o/clip.webp"}, "webp"},
        {{"/o/clip.avi"}, std::nullopt},
        {{"/o/clip"}, std::nullopt},
        {{"/o/.mp4"}, std::nullopt},
        {{"/o.d/clip"}, std::nullopt},
    };
    for (const Case& c : cases) {
        std::vector<std::string> storage;
        File f = file_of(c.args, storage);
        auto m = f.muxer();
        EXPECT_EQ(m ? std::optional<std::string>(std::string(*m)) : std::nullopt, c.muxer)
            << testing::PrintToString(c.args);
    }
}

// The specifier in -an:0 does not stop the option from counting as disabling audio.
TEST(FileQueries, DisablesWithAnySpecifier) {
    std::vector<std::string> storage;
    File f = file_of({"-an:0", "out.mp4"}, storage);
    EXPECT_TRUE(f.disables(true));
    EXPECT_FALSE(f.disables(false));
}

TEST(InvocationQueries, SourceInputComparesAsPaths) {
    Parsed p = parse("ffmpeg -i /other.mp4 -i /media//clip.mp4 -i /media/clip.mp4 out.mp4");
    // Inputs 1 and 2 both equal this path, since path comparison ignores the doubled slash; the
    // lower index is returned.
    EXPECT_EQ(p.inv.source_input(std::filesystem::path("/media/clip.mp4")), 1u);
    EXPECT_EQ(p.inv.source_input(std::filesystem::path("/media/missing.mp4")), std::nullopt);
    EXPECT_EQ(p.inv.source_input(std::nullopt), std::nullopt);
// A format rule: only Windows paths compare equal across "/" and backslash.
#ifdef _WIN32
    Parsed w = parse("ffmpeg -i \"C:/media/clip.mp4\" out.mp4");
    EXPECT_EQ(w.inv.source_input(std::filesystem::path("C:\\media\\clip.mp4")), 0u);
#endif
}

TEST(WrittenFile, LooksAtTheLastOutputAndItsLastFormat) {
    struct Case {
        const char* command;
        std::optional<std::string> path;
    };
    // An explicit format outranks the device name, so -f mp4 NUL reports NUL as written. Options
    // belong to one output only: -f null before first.mp4 does not affect second.mp4. A command
    // with no output, or only blanks and line continuations, gives no path.
    std::vector<Case> cases = {
        {"ffmpeg -y -i a.mp4 -c:v libx264 -pass 1 -an -f null NUL", std::nullopt},
        {"ffmpeg -i a.mp4 -f mp4 NUL", "NUL"},
        {"ffmpeg -i a.mp4 \"/o/x y.mp4\"", "/o/x y.mp4"},
        {"ffmpeg -i a.mp4 -f null first.mp4 second.mp4", "second.mp4"},
        {"ffmpeg -i a.mp4 -f null -f mp4 out.mp4", "out.mp4"},
        {"ffmpeg -i a.mp4 -f mp4 -f null out.mp4", std::nullopt},
        {"ffmpeg -i a.mp4", std::nullopt},
        {" \\\n  ", std::nullopt},
    };
    for (const Case& c : cases) {
        auto written = preflight::written_file(c.command);
        EXPECT_EQ(written ? std::optional<std::string>(written->string()) : std::nullopt, c.path) << c.command;
    }
}

}  // namespace
