/*
 * Checks how filter graph text is split into tokens and then into filters with labels and options.
 * One token table drives two tests, so the token reader and the length reader are held to the same
 * rows. One graph table drives two parameterized tests: the first compares parse_graph with
 * expected filters, the second requires GraphCache to give the same result while its stored
 * options are reused and forgotten.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "engine/preflight/invocation.hpp"

namespace preflight {
// googletest finds this printer by argument-dependent lookup, so it has to sit in the namespace of
// GraphFilter. Values are put in angle brackets so that blanks and empty values show in a failure:
// [a0][a1]amix=inputs=<2>:normalize=<0>.
void PrintTo(const GraphFilter& f, std::ostream* os) {
    for (const auto& label : f.inputs) *os << "[" << label << "]";
    *os << f.name;
    const char* sep = "=";
    for (const auto& [key, value] : f.args) {
        *os << sep << (key ? *key + "=" : std::string()) << "<" << value << ">";
        sep = ":";
    }
}
}  // namespace preflight

namespace {

using preflight::GraphFilter;

struct TokenCase {
    std::string text;
    std::string terminators;
    std::string token;
    std::string rest;
};

// Built on the first call and shared by both token tests. Quoted or escaped blanks survive the
// trim and bare ones do not: a, backslash and two blanks gives "a" plus one blank. The terminator
// stays at the front of rest, and an unclosed quote runs to the end of the text.
const std::vector<TokenCase>& token_cases() {
    static const std::vector<TokenCase> cases = {
        {" a\\ b ", ":", "a b", ""},
        {"'x '", ":", "x ", ""},
        {"'x' ", ":", "x", ""},
        {"a\\  ", ":", "a ", ""},
        {"a:b", ":", "a", ":b"},
        {"a\\:b:c", ":", "a:b", ":c"},
        {"'a:b", ":", "a:b", ""},
        {"a\\", ":", "a\\", ""},
        {"\t\r\n ab  \n", ":", "ab", ""},
        {"scale=2", "=,;[", "scale", "=2"},
        {"it\\\\\\'s 5\\\\:30[o]", "[],;", "it\\'s 5\\:30", "[o]"},
        {"'a;b", ";", "a;b", ""},
        {"a'b;c'd;e", ";", "ab;cd", ";e"},
        {"  ;x", ";", "", ";x"},
        {"\\;a;b", ";", ";a", ";b"},
    };
    return cases;
}

TEST(AvGetToken, QuotingEscapingAndTrim) {
    for (const TokenCase& c : token_cases()) {
        preflight::Token t = preflight::av_get_token(c.text, c.terminators);
        EXPECT_EQ(t.token, c.token) << c.text;
        EXPECT_EQ(t.rest, c.rest) << c.text;
    }
}

// The length read ends where av_get_token's rest begins.
TEST(AvGetToken, LengthEndsWhereTheRestBegins) {
    // Trimmed blanks and quote marks count towards the length, since it measures text consumed and
    // not the token: "a:b" gives 3 - 2 = 1.
    for (const TokenCase& c : token_cases())
        EXPECT_EQ(preflight::token_length(c.text, c.terminators), c.text.size() - c.rest.size()) << c.text;
}

using Args = std::vector<std::pair<std::optional<std::string>, std::string>>;

// The label becomes part of the test name, so it must be unique and use only letters, digits and
// underscores.
struct GraphCase {
    const char* label;
    std::string graph;
    std::vector<GraphFilter> filters;
};

class GraphTable : public testing::TestWithParam<GraphCase> {};

TEST_P(GraphTable, ParsesFilters) { EXPECT_EQ(preflight::parse_graph(GetParam().graph), GetParam().filters); }

// The cache reads filter options it already holds from other graphs (after
// other filters, labels or a forgotten graph): each graph still reads as
// parse_graph reads it.
TEST_P(GraphTable, CacheReadsEachGraphAsParsed) {
    const std::string& graph = GetParam().graph;
    preflight::GraphCache cache;
    EXPECT_EQ(cache.filters(graph), GetParam().filters);
    // The added text can change how a malformed graph reads, so the expectation comes from
    // parse_graph and not from the table's filters.
    for (const std::string& other : {"anull," + graph, "[x]" + graph + ";anull", "scale=2:2," + graph + "[y]"}) {
        EXPECT_EQ(cache.filters(other), preflight::parse_graph(other)) << other;
        cache.forget_unused();
        EXPECT_EQ(cache.filters(other), preflight::parse_graph(other)) << other;
    }
    // No read happens between these two calls, so the last read must match the table whatever the
    // cache has dropped.
    cache.forget_unused();
    cache.forget_unused();
    EXPECT_EQ(cache.filters(graph), GetParam().filters);
}

// Escapes are removed twice, once at graph level and once at option level: in
// drawtext_escaped_quote_value four backslashes before f become two, then one. In
// option_text_runs_to_bracket, "2 crop" is not accepted as a key, so "2 crop=2" stays one
// positional value.
INSTANTIATE_TEST_SUITE_P(
    Cases, GraphTable,
    testing::Values(
        GraphCase{"mix",
                  "[0:a:0]volume=1.500[a0];[a0][a1]amix=inputs=2:normalize=0[aout]",
                  {{{"0:a:0"}, "volume", Args{{std::nullopt, "1.500"}}},
                   {{"a0", "a1"}, "amix", Args{{"inputs", "2"}, {"normalize", "0"}}}}},
        GraphCase{"sidechain_labels",
                  "[0:a:1]asplit=2[sc][a1];[a0_pre][sc]sidechaincompress=threshold=0.1250:ratio=4.00[a0]",
                  {{{"0:a:1"}, "asplit", Args{{std::nullopt, "2"}}},
                   {{"a0_pre", "sc"}, "sidechaincompress", Args{{"threshold", "0.1250"}, {"ratio", "4.00"}}}}},
        GraphCase{"chain_with_positional_values",
                  "crop=320:180:0:30,zscale=t=linear:npl=100,format=gbrpf32le,scale=1280:-2",
                  {{{}, "crop", Args{{std::nullopt, "320"}, {std::nullopt, "180"}, {std::nullopt, "0"}, {std::nullopt, "30"}}},
                   {{}, "zscale", Args{{"t", "linear"}, {"npl", "100"}}},
                   {{}, "format", Args{{std::nullopt, "gbrpf32le"}}},
                   {{}, "scale", Args{{std::nullopt, "1280"}, {std::nullopt, "-2"}}}}},
        GraphCase{"drawtext_quoted_values",
                  "drawtext=fontfile=\\'C:/Fonts/a.ttf\\':text=\\'Hello\\, world \\[x\\]\\; 100%\\':fontsize=20",
                  {{{}, "drawtext", Args{{"fontfile", "C:/Fonts/a.ttf"}, {"text", "Hello, world [x]; 100%"}, {"fontsize", "20"}}}}},
        GraphCase{"drawtext_escaped_quote_value",
                  "drawtext=text=a\\\\\\'b\\\\:c\\,d\\;\\[e\\]\\\\\\\\f%:x=2",
                  {{{}, "drawtext", Args{{"text", "a'b:c,d;[e]\\f%"}, {"x", "2"}}}}},
        GraphCase{"empty_value", "drawtext=text=\\'\\'", {{{}, "drawtext", Args{{"text", ""}}}}},
        GraphCase{"label_then_other_text_stops", "scale=2:2[out] crop=2:2",
                  {{{}, "scale", Args{{std::nullopt, "2"}, {std::nullopt, "2"}}}}},
        GraphCase{"option_text_runs_to_bracket", "scale=2:2 crop=2:2",
                  {{{}, "scale", Args{{std::nullopt, "2"}, {std::nullopt, "2 crop=2"}, {std::nullopt, "2"}}}}},
        GraphCase{"empty_filters_skipped", ",,crop=2:2",
                  {{{}, "crop", Args{{std::nullopt, "2"}, {std::nullopt, "2"}}}}},
        GraphCase{"instance_name_cut", "scale@1=w=2", {{{}, "scale", Args{{"w", "2"}}}}},
        GraphCase{"spaces_around_labels_and_key", " [in] [x] overlay = x = 1 ;\n anull",
                  {{{"in", "x"}, "overlay", Args{{"x", "1"}}}, {{}, "anull", Args{}}}},
        GraphCase{"key_followed_by_space", "scale=w =2:h=3", {{{}, "scale", Args{{"w", "2"}, {"h", "3"}}}}},
        GraphCase{"unclosed_label", "[in anull", {}},
        GraphCase{"no_options", "anull,anull", {{{}, "anull", Args{}}, {{}, "anull", Args{}}}},
        GraphCase{"empty", "", {}}),
    [](const testing::TestParamInfo<GraphCase>& info) { return std::string(info.param.label); });

}  // namespace
