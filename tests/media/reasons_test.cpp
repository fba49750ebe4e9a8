// The one line that best explains why ffmpeg failed, from its standard error.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "engine/media/reasons.hpp"

namespace {

// The rows fix an order of preference. The last line that names a cause wins, so "second cause"
// beats "first cause", while summary lines such as "Conversion failed!" come back when nothing
// more telling is left. Blank lines, indented lines and x265 lines marked warning or info are
// passed over, even when they contain words like error or failed.
TEST(FailureReason, PicksTheTellingLine) {
    using Lines = std::vector<std::string_view>;
    struct Case {
        Lines lines;
        std::optional<std::string> reason;
    } cases[] = {
        {{"[libx264 @ 000001d2c3b4a5c0] Error setting profile main10.",
          "Error initializing output stream 0:0 -- Error while opening encoder", "Conversion failed!"},
         "[libx264] Error setting profile main10."},
        {{"Error initializing output stream 0:0 -- Error while opening encoder", "Conversion failed!"},
         "Error initializing output stream 0:0 -- Error while opening encoder"},
        {{"Error opening output file a.mp4.", "Error initializing output stream 0:0"}, "Error initializing output stream 0:0"},
        {{"Conversion failed!", "Nothing was written into output file 0"}, "Conversion failed!"},
        {{"Conversion failed!"}, "Conversion failed!"},
        {{"first cause", "second cause", "Conversion failed!"}, "second cause"},
        {{"x265 [warning]: unknown thing", "x265 [info]: failed", "  indented error", "\tinvalid", "Conversion failed!"},
         "Conversion failed!"},
        {{"x265 [error]: bad params", "Conversion failed!"}, "x265 [error]: bad params"},
        {{"x265 [warning]: unknown thing", "   ", ""}, std::nullopt},
        {{}, std::nullopt},
        {{"\xE3\x80\x80" "ideographic space indent"}, std::nullopt},
        {{"  [Parsed_arnndn_1 @ 0x2] Error opening model file"}, std::nullopt},
        {{"[Parsed_arnndn_1 @ 0x2] Error opening model file  "}, "[arnndn] Error opening model file"},
    };
    for (const auto& c : cases) {
        // front() on an empty vector is undefined, so the row without lines needs its own label.
        EXPECT_EQ(media::failure_reason(c.lines), c.reason) << (c.lines.empty() ? "(none)" : c.lines.front());
    }
}

// The address after the @ goes, and so does a Parsed_ prefix when a number ends the tag:
// Parsed_scale_npp_12 becomes scale_npp, since just the last underscore part is cut. Parsed_volume
// has no number and keeps its prefix. An unclosed bracket, or a tag later in the line, is plain
// text and gets no more than trimming at both ends.
TEST(TidyLogLine, ShortensTheTag) {
    struct Case {
        const char* line;
        const char* tidy;
    } cases[] = {
        {"[libx264 @ 000001d2c3b4a5c0] Error setting profile main10.", "[libx264] Error setting profile main10."},
        {"[Parsed_arnndn_1 @ 0x2] Error opening model file", "[arnndn] Error opening model file"},
        {"[Parsed_scale_npp_12 @ 0x2] x", "[scale_npp] x"},
        {"[Parsed_volume @ 0x2] x", "[Parsed_volume] x"},
        {"[aac @ 0x1]", "[aac]"},
        {"[ aac  @ 0x1]rest", "[aac]rest"},
        {"[mp4]   spaced", "[mp4]   spaced"},
        {"  [unclosed @ 0x1 text  ", "[unclosed @ 0x1 text"},
        {"\t plain line \r", "plain line"},
        {"[]", "[]"},
        {"text [x @ 0x1] later", "text [x @ 0x1] later"},
    };
    for (const auto& c : cases) EXPECT_EQ(media::tidy_log_line(c.line), c.tidy) << c.line;
}

}  // namespace
