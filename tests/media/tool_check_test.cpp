// The FFmpeg build check: version words, licence, listings, and whole checks
// of the real Debian ffmpeg and of fake tools.
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "engine/media/tools.hpp"
#include "platform/path.hpp"
#include "test_support.hpp"

namespace {

using testing::ElementsAre;
using testing::IsEmpty;
using testing::StartsWith;
using testing_support::ScopedEnv;
using testing_support::real_tool;
using testing_support::tool;

// For a known version, text is the whole version word. Otherwise it is the word kept as unparsed,
// and major and minor are not compared.
struct VersionCase {
    const char* output;
    bool known;
    const char* text;
    std::uint32_t major, minor;
};

// The word after "version" on the first line is kept whole, and the numbers are read from its
// start. Lowercase n prefixes are skipped, so nn6.1 is 6.1, but a capital N is not, which leaves
// N-113000 unparsed. A major number beyond 32 bits makes the word unparsed, while a bad or absent
// minor counts as 0: 6.a is 6.0 and 5.4294967296 is 5.0. The program name is not checked, and wide
// or no-break spaces separate words too.
TEST(ParseVersion, VersionWordOfTheFirstLine) {
    VersionCase cases[] = {
        {"ffmpeg version 7.1-full_build-www.gyan.dev Copyright (c) 2000-2024\n", true, "7.1-full_build-www.gyan.dev", 7, 1},
        {"ffmpeg version n6.1 Copyright", true, "n6.1", 6, 1},
        {"ffmpeg version nn6.1", true, "nn6.1", 6, 1},
        {"ffmpeg version N-113000-g1234abcd Copyright", false, "N-113000-g1234abcd", 0, 0},
        {"ffmpeg version 4.4-1ubuntu1 Copyright", true, "4.4-1ubuntu1", 4, 4},
        {"ffprobe version 7 Copyright", true, "7", 7, 0},
        {"ffmpeg version 6.a", true, "6.a", 6, 0},
        {"ffmpeg version 2023-01-01-git-abc Copyright", true, "2023-01-01-git-abc", 2023, 0},
        {"ffmpeg version 5.1.9-0+deb12u1 Copyright\r\nbuilt with gcc", true, "5.1.9-0+deb12u1", 5, 1},
        {"ffmpeg version 010.02", true, "010.02", 10, 2},
        {"ffmpeg version 4294967296.1", false, "4294967296.1", 0, 0},
        {"ffmpeg version 5.4294967296", true, "5.4294967296", 5, 0},
        {"ffmpeg\xE3\x80\x80version\xC2\xA0" "6.0\tx", true, "6.0", 6, 0},
        {"  ffmpeg   version   4.3  ", true, "4.3", 4, 3},
        {"ffmpeg version\n5.1 on the next line", false, "", 0, 0},
        {"", false, "", 0, 0},
    };
    for (const auto& c : cases) {
        ToolVersion v = media::parse_version(c.output);
        if (c.known) {
            const auto* known = v.known();
            ASSERT_NE(known, nullptr) << c.output;
            EXPECT_EQ(known->text, c.text) << c.output;
            EXPECT_EQ(known->major, c.major) << c.output;
            EXPECT_EQ(known->minor, c.minor) << c.output;
        } else {
            const auto* unparsed = std::get_if<ToolVersion::Unparsed>(&v.value);
            ASSERT_NE(unparsed, nullptr) << c.output;
            EXPECT_EQ(unparsed->word, c.text) << c.output;
        }
    }
}

// Overflow gives no number instead of a wrapped one: 4294967295 is the largest accepted and
// 4294967296 is refused. The value is what counts, not the digit count, so leading zeros do no
// harm and do not mean octal. Signs, leading spaces and digits outside ASCII are not accepted.
TEST(LeadingNumber, DigitsAtTheStartWithin32Bits) {
    struct Case {
        const char* text;
        std::optional<std::uint32_t> number;
    } cases[] = {
        {"12ab", 12},         {"010", 10},          {"4294967295", 4294967295u}, {"00004294967295", 4294967295u},
        {"4294967296", std::nullopt}, {"99999999999999999999999", std::nullopt}, {"", std::nullopt},
        {"a1", std::nullopt}, {"-1", std::nullopt}, {"+1", std::nullopt}, {" 1", std::nullopt}, {"\xD9\xA3", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(media::leading_number(c.text), c.number) << c.text;
}

// The first line that starts with "configuration:" after trimming decides, so the later
// --enable-version3 line and the "libavutil configuration:" line are ignored. Flags match as whole
// words, and of --enable-gpl and --disable-gpl the last one wins. --enable-nonfree outweighs the
// rest and gives 4. A line without these flags gives 0, whereas output without such a line gives
// 255.
TEST(ParseLicence, ConfigurationFlags) {
    struct Case {
        const char* output;
        int code;
    } cases[] = {
        {"ffmpeg version 5\nconfiguration: --prefix=/usr --enable-shared\n", 0},
        {"configuration: --enable-version3", 1},
        {"configuration: --enable-gpl --enable-libx264", 2},
        {"configuration: --enable-gpl --enable-version3", 3},
        {"configuration: --enable-gpl --enable-version3 --enable-nonfree", 4},
        {"configuration: --enable-nonfree --disable-gpl", 4},
        {"configuration: --enable-gpl --disable-gpl", 0},
        {"configuration: --disable-gpl --enable-gpl", 2},
        {"configuration: --enable-gplv3 --enable-gpl-extra enable-gpl -enable-gpl", 0},
        {"x\r\n   configuration:   --enable-gpl   \r\nconfiguration: --enable-version3\r\n", 2},
        {"libavutil configuration: --enable-gpl\n", 255},
        {"configuration:", 0},
        {"ffmpeg version 5\nbuilt with gcc\n", 255},
        {"", 255},
    };
    // Comparing as integers also pins the numeric values of the enum, so reordering its members
    // would fail here.
    for (const auto& c : cases) EXPECT_EQ(static_cast<int>(media::parse_licence(c.output)), c.code) << c.output;
}

// A sample with traps for the parser. The legend lines have the same shape as entries but carry
// "=" where a name would be, one entry ends in a carriage return, one name occurs twice, one line
// is not indented and one has a single word. Four names remain.
constexpr const char* encoder_listing =
    "Encoders:\n"
    " V..... = Video\n"
    " A..... = Audio\n"
    " .....D = Supports direct rendering method 1\n"
    " ------\n"
    " V....D a64multi             Multicolor charset for Commodore 64 (codec a64_multi)\n"
    " V....D libx264              libx264 H.264 / AVC / MPEG-4 AVC (codec h264)\r\n"
    " V....D libx264              duplicate line\n"
    " A....D aac                  AAC (Advanced Audio Coding)\n"
    "V....D notindented           not an entry\n"
    "  Indented\n"
    " V..... H264_QSV             case kept\n";

TEST(ParseListing, EntryLinesOnly) {
    EXPECT_THAT(media::parse_listing(encoder_listing),
                testing::UnorderedElementsAre("a64multi", "libx264", "aac", "H264_QSV"));
    // Format listings use a narrower flag column, which can itself begin with a blank. A name with
    // a comma such as "sdl,sdl2" stays one name and is not split.
    EXPECT_THAT(media::parse_listing(" D. = Demuxing supported\n .E = Muxing supported\n --\n  E sdl,sdl2        SDL2\n"),
                testing::UnorderedElementsAre("sdl,sdl2"));
    EXPECT_THAT(media::parse_listing(""), IsEmpty());
}

// Output that contains none of the required names is treated as no listing at all. Otherwise a
// strange reply from a tool would make every feature look missing. With nothing required there is
// nothing to test against, so even a listing without entries is accepted, as an empty set.
TEST(ReadListing, BelievedOnlyWhenItKnowsARequiredName) {
    using Required = std::vector<std::string>;
    struct Case {
        const char* output;
        Required required;
        std::optional<std::size_t> names;  // size of the set; none when absent
    } cases[] = {
        {encoder_listing, {"libx264", "h264_amf"}, 4},
        {encoder_listing, {"h264_amf"}, std::nullopt},
        {encoder_listing, {"h264_qsv"}, std::nullopt},  // names compare exactly
        {encoder_listing, {}, 4},
        {"Encoders:\n ------\n", {"libx264"}, std::nullopt},
        {"Encoders:\n ------\n", {}, 0},
    };
    for (const auto& c : cases) {
        auto names = media::read_listing(c.output, c.required);
        // Presence is compared first. An absent set and a set of size 0 mean different things to
        // the callers.
        ASSERT_EQ(names.has_value(), c.names.has_value()) << c.output;
        if (names) {
            EXPECT_EQ(names->size(), *c.names);
        }
    }
}

// The result keeps the order of the required list, not that of the set. An empty set lacks
// everything, but an absent one means the listing is unknown, so nothing is reported as missing.
TEST(MissingFrom, RequiredOrderAndAbsentSets) {
    NameSet names{"libx264", "aac"};
    EXPECT_THAT(media::missing_from(names, {"libx265", "aac", "h264_amf", "libx264"}), ElementsAre("libx265", "h264_amf"));
    EXPECT_THAT(media::missing_from(NameSet{}, {"a", "b"}), ElementsAre("a", "b"));
    EXPECT_THAT(media::missing_from(std::nullopt, {"a", "b"}), IsEmpty());
}

// h264_amf here and scale_npp in the next list are the names the Debian build lacks, which gives
// the real check something definite to report.
const std::vector<std::string> required_encoders = {"libx264", "libx265", "libvpx-vp9", "aac",     "libopus",
                                                    "libmp3lame", "h264_amf", "gif",      "libwebp"};
const std::vector<std::string> required_filters = {"scale", "crop", "arnndn", "speechnorm", "scale_npp", "amix"};
// "null" is left out on purpose of these names: the fake muxer listing offers nothing else, so it
// is not believed when checked against this list.
const std::vector<std::string> required_muxers = {"mp4", "matroska", "mov", "webm", "mp3", "gif", "webp"};

TEST(CheckTools, RealDebianBuild) {
    ToolCheck check = media::check_tools(platform::path_to_utf8(real_tool("ffmpeg")), platform::path_to_utf8(real_tool("ffprobe")),
                                         required_encoders, required_filters, required_muxers);
    for (const ToolVersion* v : {&check.ffmpeg, &check.ffprobe}) {
        ASSERT_NE(v->known(), nullptr);
        // The numbers tie this test to an installed FFmpeg 5.1. Another release needs new
        // expectations here and in the status pattern below.
        EXPECT_EQ(v->known()->major, 5u);
        EXPECT_EQ(v->known()->minor, 1u);
        EXPECT_THAT(v->known()->text, StartsWith("5.1."));
    }
    EXPECT_EQ(check.ffmpeg_licence, media::Licence::Gpl2OrLater);
    // The sets are optional and are dereferenced from here on, so the test must stop if one is
    // absent.
    ASSERT_TRUE(check.encoders && check.filters && check.muxers);
    for (const char* name : {"libx264", "h264_nvenc", "hevc_qsv", "a64multi"}) EXPECT_TRUE(check.encoders->contains(name)) << name;
    for (const char* name : {"arnndn", "speechnorm", "zscale", "amix"}) EXPECT_TRUE(check.filters->contains(name)) << name;
    for (const char* name : {"mp4", "matroska", "sdl,sdl2", "null"}) EXPECT_TRUE(check.muxers->contains(name)) << name;
    // Words from the legend, the separators and the heading would turn up here if the parser took
    // such lines for entries.
    for (const char* legend : {"=", "------", "--", "Video", "Encoders:"}) EXPECT_FALSE(check.encoders->contains(legend)) << legend;
    // Rough lower bounds that catch a parser dropping most of the entries without depending on the
    // exact build.
    EXPECT_GT(check.encoders->size(), 100u);
    EXPECT_GT(check.filters->size(), 300u);
    EXPECT_THAT(check.missing_encoders, ElementsAre("h264_amf"));
    EXPECT_THAT(check.missing_filters, ElementsAre("scale_npp"));
    EXPECT_THAT(check.missing_muxers, IsEmpty());
    EXPECT_FALSE(check.hardware.has_value());
    // A required name that is missing limits the build but does not make it unusable.
    EXPECT_EQ(check.level(), media::CheckLevel::UsableWithLimits);
    EXPECT_EQ(check.headline(), "FFmpeg build is missing features");
    EXPECT_THAT(check.short_status(), testing::MatchesRegex("5\\.1\\.[0-9]+ \\(limited build\\)"));
    // The indexes follow the order of the alternatives in the variant. An encoder missing from the
    // listing is Absent straight away, while one that is listed stays NotChecked, because no
    // hardware result has been filled in.
    EXPECT_EQ(check.hardware_status("h264_amf").value.index(), 3u);  // Absent
    EXPECT_EQ(check.hardware_status("h264_nvenc").value.index(), 0u);  // NotChecked
}

// Steps for fake_tool, passed through environment variables because check_tools chooses the
// arguments itself. A bar separates steps, as in "err:...|exit:1". The version word has no usable
// number, and the two flags make the licence Gpl3OrLater.
const char* fake_version = "out:ffmpeg version N-109000-gabcdef Copyright (c) 2000-2023\n"
                           "configuration: --enable-gpl --enable-version3\n";
const char* fake_filters = "out:Filters:\n ... scale    V->V   Scale.\n ... amix    N->A   Mix.\n";
const char* fake_muxers = "out:File formats:\n --\n  E null   raw null video\n";

TEST(CheckTools, FakeBuildWithAFailingListingAndAVersionWithoutNumber) {
    ScopedEnv version("FAKE_TOOL_STEPS_version", fake_version);
    // A query that fails leaves its set absent. The checks below then expect no missing encoders,
    // as nothing is known about them.
    ScopedEnv encoders("FAKE_TOOL_STEPS_encoders", "err:Segmentation fault|exit:1");
    ScopedEnv filters("FAKE_TOOL_STEPS_filters", fake_filters);
    ScopedEnv muxers("FAKE_TOOL_STEPS_muxers", fake_muxers);
    ToolCheck check = media::check_tools(platform::path_to_utf8(tool("fake_tool")), platform::path_to_utf8(real_tool("ffprobe")), required_encoders,
                                         required_filters, required_muxers);
    const auto* unparsed = std::get_if<ToolVersion::Unparsed>(&check.ffmpeg.value);
    ASSERT_NE(unparsed, nullptr);
    EXPECT_EQ(unparsed->word, "N-109000-gabcdef");
    ASSERT_NE(check.ffprobe.known(), nullptr);
    EXPECT_EQ(check.ffmpeg_licence, media::Licence::Gpl3OrLater);
    EXPECT_FALSE(check.encoders.has_value());
    EXPECT_THAT(check.missing_encoders, IsEmpty());
    ASSERT_TRUE(check.filters.has_value());
    EXPECT_THAT(*check.filters, testing::UnorderedElementsAre("scale", "amix"));
    // Of the six required filters the fake listing has scale and amix, so the other four are left,
    // in the order of the required list.
    EXPECT_THAT(check.missing_filters, ElementsAre("crop", "arnndn", "speechnorm", "scale_npp"));
    EXPECT_FALSE(check.muxers.has_value());  // names none of the formats asked for
    EXPECT_THAT(check.missing_muxers, IsEmpty());
    // With the encoder listing absent, no encoder may be called lacking, not even an invented
    // name.
    EXPECT_FALSE(check.lacks_encoder("anything"));
    EXPECT_EQ(check.level(), media::CheckLevel::UsableWithLimits);
    EXPECT_EQ(check.short_status(), "N-109000-gabcdef (limited build)");
}

TEST(CheckTools, FfmpegThatCannotTellItsVersionIsTrustedInNothing) {
    // The output names a licence flag but the exit code is 3. Output of a failed version query is
    // not used, so the licence stays Unknown.
    ScopedEnv version("FAKE_TOOL_STEPS_version", "out:configuration: --enable-gpl\n|exit:3");
    // The variable without a suffix answers the queries that have no variable of their own. The
    // listings would thus work and even contain scale, yet they must stay absent because ffmpeg
    // itself counts as missing.
    ScopedEnv listings("FAKE_TOOL_STEPS", fake_filters);
    ToolCheck check = media::check_tools(platform::path_to_utf8(tool("fake_tool")), platform::path_to_utf8(real_tool("ffprobe")), {}, {"scale"}, {});
    ASSERT_TRUE(check.ffmpeg.is_missing());
    EXPECT_EQ(check.ffmpeg.missing()->error, "exited with exit code: 3");
    EXPECT_FALSE(check.encoders || check.filters || check.muxers);
    EXPECT_TRUE(check.missing_encoders.empty() && check.missing_filters.empty() && check.missing_muxers.empty());
    EXPECT_EQ(check.ffmpeg_licence, media::Licence::Unknown);
    EXPECT_NE(check.ffprobe.known(), nullptr);
    EXPECT_EQ(check.level(), media::CheckLevel::CannotRun);
    EXPECT_EQ(check.headline(), "ffmpeg not found");
}

// Any program runs; one that does not answer as ffmpeg does must not pass as a
// working build.
TEST(CheckTools, ProgramsThatAreNotFfmpegAreUsableWithLimitsAtBest) {
    // Each string in details must occur somewhere in the details text, so a row may list several
    // findings in any order.
    struct Case {
        const char* name;
        std::string ffmpeg, ffprobe;
        const char* headline;
        std::vector<const char*> details;
    };
    const std::string fake = platform::path_to_utf8(tool("fake_tool"));
    const std::string ffprobe = platform::path_to_utf8(real_tool("ffprobe"));
    ScopedEnv version("FAKE_TOOL_STEPS_version", fake_version);
    // Makes the three listings fail for the last row, where the version is still answered. The
    // rows with /bin/true and the real tools do not depend on these steps.
    ScopedEnv listings("FAKE_TOOL_STEPS", "err:unknown option|exit:1");
    // /bin/true exits with 0 and prints nothing, so it does not count as missing: it ran, but its
    // version word is empty. In the last row a version is given, and it is the failure of all
    // three listings together that gives the program away.
    const Case cases[] = {
        {"/bin/true as both", "/bin/true", "/bin/true", "The configured ffmpeg and ffprobe do not answer as FFmpeg does",
         {"The configured ffmpeg does not answer as FFmpeg does: its version output names no version.",
          "The configured ffprobe does not answer as FFmpeg does: its version output names no version."}},
        {"/bin/true as ffprobe", platform::path_to_utf8(real_tool("ffmpeg")), "/bin/true",
         "The configured ffprobe does not answer as FFmpeg does",
         {"The configured ffprobe does not answer as FFmpeg does: its version output names no version."}},
        {"a version but no listing", fake, ffprobe, "The configured ffmpeg does not answer as FFmpeg does",
         {"The configured ffmpeg does not answer as FFmpeg does: its encoder, filter and output format listings "
          "all failed."}},
    };
    for (const auto& c : cases) {
        // Adds the row's name to each failure message, as several rows expect the same level.
        SCOPED_TRACE(c.name);
        ToolCheck check = media::check_tools(c.ffmpeg, c.ffprobe, required_encoders, required_filters, required_muxers);
        EXPECT_EQ(check.level(), media::CheckLevel::UsableWithLimits);
        EXPECT_EQ(check.headline(), c.headline);
        for (const char* line : c.details) EXPECT_THAT(check.details(), testing::HasSubstr(line));
    }
}

TEST(CheckTools, ToolsThatCannotStart) {
    testing_support::TempDir dir;
    // The path lies inside a fresh empty folder, so starting it must fail with error 2, file not
    // found, and not with a failed search.
    std::string nowhere = platform::path_to_utf8(dir / "no-ffmpeg-here");
    ToolCheck check = media::check_tools(nowhere, nowhere, required_encoders, required_filters, required_muxers);
    ASSERT_TRUE(check.ffmpeg.is_missing());
    ASSERT_TRUE(check.ffprobe.is_missing());
    EXPECT_THAT(check.ffmpeg.missing()->error, testing::HasSubstr("(os error 2)"));
    EXPECT_FALSE(check.encoders || check.filters || check.muxers);
    EXPECT_EQ(check.ffmpeg_licence, media::Licence::Unknown);
    EXPECT_EQ(check.headline(), "ffmpeg and ffprobe not found");
    // Each tool gets its own paragraph, separated by a blank line, with the error that its start
    // produced.
    EXPECT_THAT(check.details(), testing::HasSubstr("\n\nffprobe could not be run: " + check.ffprobe.missing()->error));
}

// Runs into the 20 s limit of a tool query.
TEST(CheckTools, HungListingIsKilledAtItsLimit) {
    ScopedEnv version("FAKE_TOOL_STEPS_version", fake_version);
    // A valid entry for crop is printed before the hang. Partial output of a killed query must not
    // be used, so the filters stay absent even though the required name was seen.
    ScopedEnv filters("FAKE_TOOL_STEPS_filters", "out: ... crop V->V x\n|hang");
    // Answers both the encoder and the muxer query with the same format listing. It has no "gif",
    // so it is rejected as an encoder listing, but it has "null", so it is accepted as a muxer
    // listing and mp4 is reported as missing.
    ScopedEnv listings("FAKE_TOOL_STEPS", fake_muxers);
    ToolCheck check = media::check_tools(platform::path_to_utf8(tool("fake_tool")), platform::path_to_utf8(tool("fake_tool")), {"gif"}, {"crop"},
                                         {"null", "mp4"});
    EXPECT_FALSE(check.filters.has_value());
    EXPECT_THAT(check.missing_filters, IsEmpty());
    EXPECT_FALSE(check.encoders.has_value());  // knows no "gif"
    ASSERT_TRUE(check.muxers.has_value());
    EXPECT_THAT(check.missing_muxers, ElementsAre("mp4"));
    // Both tools are the fake here, so ffprobe answers with the same version line, and
    // version_text gives the unparsed word.
    EXPECT_EQ(check.ffprobe.version_text(), "N-109000-gabcdef");
}

}  // namespace
