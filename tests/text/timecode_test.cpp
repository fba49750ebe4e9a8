/*
 * Checks the conversion of seconds to hours:minutes:seconds.milliseconds text and the parsing of
 * typed time codes back to seconds. Two tables pin each direction alone, and a last test chains
 * them: format, parse, format again.
 */
#include "base/time_code.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

TEST(FormatDuration, Table) {
    struct Case {
        double seconds;
        const char* text;
    };
    // Rounding carries into the larger units: 59.9996 s is 60000 ms, hence one minute. Values too
    // large stop at 2^64-1 ms, the source of the .615 ending.
    const Case cases[] = {
        {0, "00:00:00.000"},
        {-3, "00:00:00.000"},
        {std::nan(""), "00:00:00.000"},
        {-std::numeric_limits<double>::infinity(), "00:00:00.000"},
        {3661.5, "01:01:01.500"},
        {59.9996, "00:01:00.000"},
        {0.0005, "00:00:00.001"},
        {0.0004, "00:00:00.000"},
        {360000, "100:00:00.000"},
        {std::numeric_limits<double>::infinity(), "5124095576030:25:51.615"},
        {1e300, "5124095576030:25:51.615"},
    };
    for (const auto& c : cases) EXPECT_EQ(time_code::format_duration(c.seconds), c.text) << c.seconds;
}

TEST(ParseTimecode, Table) {
    struct Case {
        const char* text;
        std::optional<double> seconds;
    };
    // Parts may pass 59: 1:75:00 is 3600 + 4500 = 8100. A minus sign belongs to its own part, so
    // -00 adds nothing and 1.5 stays. 1e308 minutes overflow a double.
    const Case cases[] = {
        {" 1:30\t", 90}, {"90", 90}, {"1:30", 90}, {"0:1:30", 90}, {"1:30:15.5", 5415.5}, {"1.5e2", 150},
        {"0:90", 90}, {"1:75:00", 8100}, {"-5", -5}, {"-00:00:01.5", 1.5}, {"-1:00:00", -3600},
        {"+1:+2", 62}, {"\xC2\xA0" "5\xE3\x80\x80", 5}, {"", std::nullopt}, {"  ", std::nullopt},
        {"1:", std::nullopt}, {":30", std::nullopt}, {"1::2", std::nullopt}, {"1:2:3:4", std::nullopt},
        {"1 :30", std::nullopt}, {"1,5", std::nullopt}, {"1h", std::nullopt}, {"inf", std::nullopt},
        {"nan", std::nullopt}, {"1e308:0", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(time_code::parse_timecode(c.text), c.seconds) << c.text;
}

TEST(Timecode, RoundTripsAtMillisecondPrecision) {
    for (long long ms : {0LL, 1LL, 999LL, 59'999LL, 3'599'999LL, 86'400'000LL, 123'456'789LL, 900'000'000'001LL}) {
        double seconds = static_cast<double>(ms) / 1000.0;
        auto text = time_code::format_duration(seconds);
        auto back = time_code::parse_timecode(text);
        ASSERT_TRUE(back) << text;
        // Compared in whole milliseconds, since ms / 1000.0 is seldom exact in binary.
        EXPECT_EQ(std::llround(*back * 1000.0), ms) << text;
        EXPECT_EQ(time_code::format_duration(*back), text);
    }
}

}  // namespace
