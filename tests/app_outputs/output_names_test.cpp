/*
 * Checks how output file names are put together: a stem with IN and OUT times, then a settings
 * hash placed before the extension. Most tests walk a table of inputs and expected texts, naming
 * the input when a row fails. The rest cover the names shown for denoise models and the UTF-8
 * check.
 */
#include <limits>
#include <string>

#include <gtest/gtest.h>

#include "app/ops/output_names.hpp"
#include "platform/path.hpp"

namespace {

namespace fs = std::filesystem;
constexpr double nan = std::numeric_limits<double>::quiet_NaN();

TEST(AutoFilename, StemAndTruncatedTimes) {
    const struct {
        std::string source;  // UTF-8
        double in, out;
        std::string extension, expected;
    } cases[] = {
        {"/clips/holiday.mov", 12.9, 3725.2, "mp4", "holiday_000012_010205.mp4"},
        {"/clips/holiday.mov", 3599.999, 59.9999, "mkv", "holiday_005959_000059.mkv"},
        {"/clips/long.mp4", 0, 360000, "mp4", "long_000000_1000000.mp4"},  // hours wider than two digits
        {"/clips/long.mp4", -5, nan, "gif", "long_000000_000000.gif"},     // negative and NaN
        {"/clips/a.b.c.mp4", 0, 1, "webm", "a.b.c_000000_000001.webm"},    // only the last extension goes
        {"/clips/.mp4", 0, 1, "mp4", ".mp4_000000_000001.mp4"},            // a leading dot is the stem
        {"/clips/", 0, 1, "mp3", "clip_000000_000001.mp3"},                // no stem
        {"", 0, 1, "mp4", "clip_000000_000001.mp4"},
        {"/clips/Straße été.mp4", 61, 3661, "mov", "Straße été_000101_010101.mov"},
        {"/clips/-dash.mp4", 0, 1e14, "mp4", "-dash_000000_42949672954640.mp4"},  // hours saturate
    };
    for (const auto& c : cases)
        EXPECT_EQ(app::auto_filename(platform::path_from_utf8(c.source), c.in, c.out, c.extension), c.expected)
            << c.source;
}

#ifndef _WIN32  // a name of bytes that are not UTF-8 exists on POSIX only
// The whole stem is replaced, not just the bad bytes.
TEST(AutoFilename, ANameThatIsNotUtf8GetsTheDefaultStem) {
    EXPECT_EQ(app::auto_filename(fs::path(std::string("/clips/bad\xff\xfe.mp4")), 0, 1, "mp4"),
              "clip_000000_000001.mp4");
}
#endif

TEST(SettingsHash, KnownVectors) {
    const struct {
        std::string bytes;
        std::uint32_t hash;
        std::string text;
    } cases[] = {
        {"", 0x84222325u, "84222325"},
        {"a", 0x8601ec8cu, "8601ec8c"},
        {"foobar", 0xf73967e8u, "f73967e8"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(app::settings_hash(c.bytes), c.hash) << c.bytes;
        EXPECT_EQ(app::hash_text(app::settings_hash(c.bytes)), c.text) << c.bytes;
    }
    // Continuing over a second piece equals hashing the whole.
    EXPECT_EQ(app::settings_hash(app::settings_hash("foo"), "bar"), app::settings_hash("foobar"));
    // Small values are padded with zeros to eight digits, so the hash part of a name has a fixed
    // width.
    EXPECT_EQ(app::hash_text(0x00000abcu), "00000abc");
}

// The hash goes before the last dot only, so the dot inside "a.b" stays where it is.
TEST(NameWithHash, GoesBeforeTheExtension) {
    EXPECT_EQ(app::name_with_hash("holiday_000012_010205.mp4", 0xabcu), "holiday_000012_010205_00000abc.mp4");
    EXPECT_EQ(app::name_with_hash("a.b_000000_000001.mkv", 0xf73967e8u), "a.b_000000_000001_f73967e8.mkv");
}

// Both slash kinds separate folders on every platform. A path with no file name, or with one that
// isn't UTF-8, comes back whole.
TEST(ModelFilename, FileNameElseWholePath) {
    const struct {
        std::string path, expected;
    } cases[] = {
        {"D:\\models\\voice.rnnn", "voice.rnnn"},
        {"/models/voice.rnnn", "voice.rnnn"},
        {"voice.rnnn", "voice.rnnn"},
        {"/models/", "/models/"},
        {"/models/bad\xff.rnnn", "/models/bad\xff.rnnn"},
    };
    for (const auto& c : cases) EXPECT_EQ(app::model_filename(c.path), c.expected) << c.path;
}

// Three of the failing rows have the lead and continuation byte pattern of a full sequence, so
// checking that pattern alone would not be enough.
TEST(Utf8, WellFormedOnly) {
    const struct {
        std::string bytes;
        bool valid;
    } cases[] = {
        {"plain", true},       {"été 日本 🗑", true},  {"\xc0\x80", false},      {"\xed\xa0\x80", false},
        {"\xf4\x90\x80\x80", false}, {"\xe6\x97", false}, {"\x80", false},        {"\xf0\x9f\x97\x91", true},
    };
    for (const auto& c : cases) EXPECT_EQ(app::is_utf8(c.bytes), c.valid) << c.bytes;
}

}  // namespace
