/*
 * Checks how runner::tokenize turns a command's text into a vector of arguments. A table of short
 * inputs pins the rules for separators, quotes, backslashes and line continuations in small steps.
 * A long ffmpeg command is then built once, rewritten into three other layouts, and must give the
 * same vector in all four. Whole vectors are compared, so a missing, extra or empty argument fails
 * just as a wrong character does.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/preflight/tokenize.hpp"

namespace {

using Args = std::vector<std::string>;

// The label becomes part of the test's name, so GoogleTest needs it to be unique and made of
// letters, digits and underscores.
struct TokenizeCase {
    const char* label;
    std::string command;
    Args expected;
};

class TokenizeTable : public testing::TestWithParam<TokenizeCase> {};

TEST_P(TokenizeTable, SplitsIntoArguments) {
    EXPECT_EQ(runner::tokenize(GetParam().command), GetParam().expected);
}

// Some literals are split, as in "\xA0" "b", because a hex escape would take a following b, c, d
// or e as another digit. Outside quotes, blanks between a backslash and the line break still make
// a continuation: ab, backslash, space, CR LF, cd gives abcd. Inside quotes the same characters
// are kept.
INSTANTIATE_TEST_SUITE_P(
    Cases, TokenizeTable,
    testing::Values(
        TokenizeCase{"empty", "", {}},
        TokenizeCase{"white_space_only", " \t\r\n \xC2\xA0", {}},
        TokenizeCase{"continuations_only", " \\\n  \\\r\n  \\\n", {}},
        TokenizeCase{"quoted_value", "-vf \"a b\"", {"-vf", "a b"}},
        TokenizeCase{"quotes_inside_word", "a\"\"b", {"ab"}},
        TokenizeCase{"empty_quotes", "\"\"", {""}},
        TokenizeCase{"empty_quotes_between", "-metadata \"\" out", {"-metadata", "", "out"}},
        TokenizeCase{"unicode_separators", "a\xC2\xA0" "b\xE3\x80\x80" "c\xE2\x80\xA8" "d", {"a", "b", "c", "d"}},
        TokenizeCase{"non_separator_multibyte", "Stra\xC3\x9F" "e", {"Stra\xC3\x9F" "e"}},
        TokenizeCase{"joint_inside_quotes_kept", "\"x \\\n  y\"", {"x \\\n  y"}},
        TokenizeCase{"continuation_joins", "ab\\\ncd", {"abcd"}},
        TokenizeCase{"continuation_crlf_run", "ab\\\r\n\r\ncd", {"abcd"}},
        TokenizeCase{"blanks_after_continuation_backslash", "ab \\ \t\n  cd", {"ab", "cd"}},
        TokenizeCase{"blanks_then_crlf_continuation_joins", "ab\\ \r\ncd", {"abcd"}},
        TokenizeCase{"backslash_blank_without_line_break_stays", "a \\ b", {"a", "\\", "b"}},
        TokenizeCase{"blanks_after_backslash_inside_quotes_kept", "\"x \\ \n y\"", {"x \\ \n y"}},
        TokenizeCase{"backslash_before_quote", "a\\\"b c\"", {"a\\b c"}},
        TokenizeCase{"backslash_at_end", "a\\", {"a\\"}},
        TokenizeCase{"lone_backslash", "\\ a", {"\\", "a"}},
        TokenizeCase{"windows_path_bare", "C:\\out\\x.mp4", {"C:\\out\\x.mp4"}},
        TokenizeCase{"windows_path_quoted_trailing_backslash", "\"C:\\out\\\\\" -y", {"C:\\out\\\\", "-y"}},
        TokenizeCase{"unclosed_quote_takes_rest", "-i \"a b\n c", {"-i", "a b\n c"}}),
    [](const testing::TestParamInfo<TokenizeCase>& info) { return std::string(info.param.label); });

// A command in the stored form: pieces joined by space, backslash, line feed, two spaces.
std::string join_stored(const std::vector<std::string>& pieces) {
    std::string out;
    for (const std::string& piece : pieces) {
        if (!out.empty()) out += " \\\n  ";
        out += piece;
    }
    return out;
}

std::string replace_all(std::string s, const std::string& from, const std::string& to) {
    // The search resumes behind the inserted text, so turning LF into CR LF does not find its own
    // LF again. An empty from would match everywhere and never end.
    for (std::size_t at = s.find(from); at != std::string::npos; at = s.find(from, at + to.size()))
        s.replace(at, from.size(), to);
    return s;
}

TEST(Tokenize, StoredOneLineAndHandEditedFormsGiveTheSameArguments) {
    // A piece may hold an option with its value, so these 18 pieces give 33 arguments.
    std::vector<std::string> pieces = {
        "ffmpeg",
        "-y",
        "-ss 00:00:05.000",
        "-i \"/media/Vid\xC3\xA9os/a b.mp4\"",
        "-t 00:00:10.000",
        "-vf \"crop=320:180:0:30,drawtext=fontfile=\\'/f/a.ttf\\':text=it\\\\\\'s 5\\\\:30\"",
        "-map 0:V:0",
        "-map 0:a:1",
        "-af \"volume=1.500\"",
        "-c:v libx264",
        "-b:v 900k",
        "-pass 2",
        "-passlogfile \"/out/a b_passlog\"",
        "-preset medium",
        "-c:a aac",
        "-b:a 192k",
        "-movflags +faststart",
        "\"/out/a b.mp4\"",
    };
    // Only the double quotes go; the filter's backslashes and single quotes must arrive unchanged.
    Args expected = {"ffmpeg", "-y", "-ss", "00:00:05.000", "-i", "/media/Vid\xC3\xA9os/a b.mp4", "-t", "00:00:10.000",
                     "-vf", "crop=320:180:0:30,drawtext=fontfile=\\'/f/a.ttf\\':text=it\\\\\\'s 5\\\\:30",
                     "-map", "0:V:0", "-map", "0:a:1", "-af", "volume=1.500", "-c:v", "libx264", "-b:v", "900k",
                     "-pass", "2", "-passlogfile", "/out/a b_passlog", "-preset", "medium", "-c:a", "aac", "-b:a",
                     "192k", "-movflags", "+faststart", "/out/a b.mp4"};
    std::string stored = join_stored(pieces);
    // The space before the backslash stays, so pieces end up two spaces apart here, and runs of
    // blanks must not produce empty arguments.
    std::string one_line = replace_all(stored, "\\\n  ", " ");
    std::string crlf = replace_all(stored, "\n", "\r\n");
    std::string spaced = replace_all(stored, " \\\n  ", "   \\\n\t\t");

    EXPECT_EQ(runner::tokenize(stored), expected);
    EXPECT_EQ(runner::tokenize(one_line), expected);
    EXPECT_EQ(runner::tokenize(crlf), expected);
    EXPECT_EQ(runner::tokenize(spaced), expected);
}

}  // namespace
