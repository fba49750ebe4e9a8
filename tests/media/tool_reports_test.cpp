// What the interface shows of a tool check, and the questions it asks of it.
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "engine/media/tools.hpp"

namespace {

using testing::ElementsAre;
using testing::IsEmpty;
using Level = media::CheckLevel;
constexpr auto Usable = Level::Usable, Limited = Level::UsableWithLimits, CannotRun = Level::CannotRun;

// Nothing here parses the text, so a row has to keep the text and the two numbers in step by hand.
ToolVersion known(const char* text, std::uint32_t major, std::uint32_t minor) {
    return {ToolVersion::Known{text, major, minor}};
}
ToolVersion unparsed(const char* word) { return {ToolVersion::Unparsed{word}}; }
ToolVersion missing(const char* error) { return {ToolVersion::Missing{error}}; }

// The encoder and filter listings, the hardware results and the lists of missing names stay at
// their defaults. The muxer listing has to be filled, because a check without any listing counts
// as a program that does not answer as FFmpeg does, and the tables below would then report that
// instead of what their rows are about.
ToolCheck check_of(ToolVersion ffmpeg, ToolVersion ffprobe) {
    ToolCheck check;
    check.ffmpeg = std::move(ffmpeg);
    check.ffprobe = std::move(ffprobe);
    check.muxers = NameSet{"mp4"};  // one listing read: the program answers as ffmpeg
    return check;
}

// A known version is cut at its first '-' or '+', so "7.0+git-2024" gives "7.0" and a lone "-"
// gives nothing, while the letter in "n6.1" stays. An unparsed word keeps its dashes, and a
// missing program reads "not found" whatever its error says.
TEST(ToolVersion, ShortText) {
    struct Case {
        ToolVersion version;
        const char* short_text;
    } cases[] = {
        {known("6.1.1-full_build-www.gyan.dev", 6, 1), "6.1.1"},
        {known("5.1.9-0+deb12u1", 5, 1), "5.1.9"},
        {known("7.0+git-2024", 7, 0), "7.0"},
        {known("n6.1", 6, 1), "n6.1"},
        {known("-", 0, 0), ""},
        {unparsed("N-113000-g1234"), "N-113000-g1234"},
        {unparsed(""), ""},
        {missing("no answer after 20 s"), "not found"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.version.short_text(), c.short_text);
}

// Major and minor are compared as two whole numbers: 4.10 passes because 10 is above 4, though as
// a decimal or as text it would come before 4.4. An unparsed or missing version does not count as
// old, since it has no numbers to compare.
TEST(ToolVersion, TooOldBelow44) {
    struct Case {
        ToolVersion version;
        bool too_old;
    } cases[] = {
        {known("4.4", 4, 4), false}, {known("4.3", 4, 3), true},  {known("4.2", 4, 2), true},  {known("3.9", 3, 9), true},
        {known("5.0", 5, 0), false}, {known("4.10", 4, 10), false}, {known("0.0", 0, 0), true},
        {unparsed("N-1"), false},    {missing("x"), false},
    };
    for (const auto& c : cases) EXPECT_EQ(c.version.too_old(), c.too_old) << c.version.version_text();
}

// When several findings hold, one of them gives both texts. A program that is not found outranks
// an old version, so does one that does not answer as FFmpeg does, and an old version outranks
// missing features. The headline carries the full version text and the short status the cut one,
// as with "4.2.7-0ubuntu" and "4.2.7 (too old)".
TEST(ToolCheckReport, LevelHeadlineAndShortStatus) {
    ToolCheck lacking = check_of(known("6.1.1-essentials", 6, 1), known("6.1.1-essentials", 6, 1));
    lacking.missing_encoders = {"libx265", "h264_amf"};
    lacking.missing_filters = {"arnndn"};
    ToolCheck muxers_only = check_of(known("6.0", 6, 0), known("6.0", 6, 0));
    muxers_only.missing_muxers = {"webp"};
    // Two findings hold here, an old ffmpeg and a missing filter, so the row shows which of them
    // is reported.
    ToolCheck old_and_lacking = check_of(known("4.2.7-0ubuntu", 4, 2), known("7.0", 7, 0));
    old_and_lacking.missing_filters = {"speechnorm"};
    // Dropping the muxer listing leaves no listing at all, which lowers the level to Limited
    // although both versions are recent enough.
    ToolCheck no_listing = check_of(known("6.0", 6, 0), known("6.0", 6, 0));
    no_listing.muxers.reset();
    ToolCheck old_without_listing = check_of(known("4.2", 4, 2), known("6.0", 6, 0));
    old_without_listing.muxers.reset();
    // This finding reads the same as headline and as short status, with no version in it.
    const char* silent_ffmpeg = "The configured ffmpeg does not answer as FFmpeg does";

    // With both programs old, the ffmpeg version is the one named, 3.9 and not 4.0. With ffprobe
    // alone old, its version is named, under the same "FFmpeg" wording.
    struct Case {
        const char* what;
        ToolCheck check;
        media::CheckLevel level;
        const char* headline;
        const char* short_status;
    } cases[] = {
        {"usable", check_of(known("6.1.1-full_build", 6, 1), known("6.1.1-full_build", 6, 1)), Usable,
         "FFmpeg 6.1.1-full_build", "6.1.1"},
        {"unparsed is usable", check_of(unparsed("N-113000-g1"), unparsed("N-113000-g1")), Usable, "FFmpeg N-113000-g1",
         "N-113000-g1"},
        {"old ffmpeg", check_of(known("4.2", 4, 2), known("7.0", 7, 0)), Limited, "FFmpeg 4.2 is older than 4.4",
         "4.2 (too old)"},
        {"old ffprobe", check_of(known("7.0", 7, 0), known("4.2-x", 4, 2)), Limited, "FFmpeg 4.2-x is older than 4.4",
         "4.2 (too old)"},
        {"both old", check_of(known("3.9", 3, 9), known("4.0", 4, 0)), Limited, "FFmpeg 3.9 is older than 4.4", "3.9 (too old)"},
        {"old wins over lacking", old_and_lacking, Limited, "FFmpeg 4.2.7-0ubuntu is older than 4.4", "4.2.7 (too old)"},
        {"ffmpeg names no version", check_of(unparsed(""), known("6.0", 6, 0)), Limited, silent_ffmpeg, silent_ffmpeg},
        {"ffprobe names no version", check_of(known("6.0", 6, 0), unparsed("")), Limited,
         "The configured ffprobe does not answer as FFmpeg does", "The configured ffprobe does not answer as FFmpeg does"},
        {"neither names a version", check_of(unparsed(""), unparsed("")), Limited,
         "The configured ffmpeg and ffprobe do not answer as FFmpeg does",
         "The configured ffmpeg and ffprobe do not answer as FFmpeg does"},
        {"every listing failed", no_listing, Limited, silent_ffmpeg, silent_ffmpeg},
        {"not answering wins over old", old_without_listing, Limited, silent_ffmpeg, silent_ffmpeg},
        {"lacking", lacking, Limited, "FFmpeg build is missing features", "6.1.1 (limited build)"},
        {"lacking a muxer", muxers_only, Limited, "FFmpeg build is missing features", "6.0 (limited build)"},
        {"no ffprobe", check_of(known("4.2", 4, 2), missing("e")), CannotRun, "ffprobe not found", "ffprobe not found"},
        {"no ffmpeg", check_of(missing("e"), known("3.0", 3, 0)), CannotRun, "ffmpeg not found", "ffmpeg not found"},
        {"neither", check_of(missing("e"), missing("e")), CannotRun, "ffmpeg and ffprobe not found",
         "ffmpeg and ffprobe not found"},
    };
    // The label goes into each message because a failure inside a loop would not tell which row it
    // came from.
    for (const auto& c : cases) {
        EXPECT_EQ(c.check.level(), c.level) << c.what;
        EXPECT_EQ(c.check.headline(), c.headline) << c.what;
        EXPECT_EQ(c.check.short_status(), c.short_status) << c.what;
    }
}

// The order of the lines is fixed and does not follow the order of assignment: encoders come
// before output formats although the muxers are set first. Within a line the names keep their list
// order, "webp" before "gif", and a kind with nothing missing gives no line.
TEST(ToolCheckReport, MissingLinesInOrder) {
    ToolCheck check = check_of(known("6.0", 6, 0), known("6.0", 6, 0));
    EXPECT_THAT(check.missing_lines(), IsEmpty());
    check.missing_muxers = {"webp", "gif"};
    check.missing_encoders = {"libx265"};
    EXPECT_THAT(check.missing_lines(), ElementsAre("Encoders this build lacks: libx265",
                                                   "Output formats this build cannot write: webp, gif"));
}

// The text is built of paragraphs with an empty line between them: the two version lines, then the
// reason for each program that could not be run, then the note about the version or the missing
// features. The version lines say just "not found", so the error text has to appear in its own
// paragraph. One old program is enough for the version note, as with ffmpeg 7.0 beside ffprobe
// 4.2.
TEST(ToolCheckReport, Details) {
    ToolCheck lacking = check_of(known("6.0-x", 6, 0), unparsed("N-1"));
    lacking.missing_encoders = {"libx265", "libopus"};
    lacking.missing_filters = {"arnndn"};
    struct Case {
        ToolCheck check;
        const char* details;
    } cases[] = {
        {check_of(known("6.0-x", 6, 0), known("6.0-x", 6, 0)), "ffmpeg:  6.0-x\nffprobe: 6.0-x"},
        {lacking,
         "ffmpeg:  6.0-x\nffprobe: N-1\n\nEncoders this build lacks: libx265, libopus\n\nFilters this build lacks: arnndn"},
        {check_of(known("7.0", 7, 0), known("4.2", 4, 2)),
         "ffmpeg:  7.0\nffprobe: 4.2\n\nThis app generates commands that need FFmpeg 4.4 or newer (arnndn, speechnorm, "
         "amix=normalize)."},
        {check_of(missing("program not found"), missing("no answer after 20 s")),
         "ffmpeg:  not found\nffprobe: not found\n\nffmpeg could not be run: program not found\n\nffprobe could not be "
         "run: no answer after 20 s"},
        {check_of(known("3.4", 3, 4), missing("exited with exit code: 1")),
         "ffmpeg:  3.4\nffprobe: not found\n\nffprobe could not be run: exited with exit code: 1\n\nThis app generates "
         "commands that need FFmpeg 4.4 or newer (arnndn, speechnorm, amix=normalize)."},
    };
    for (const auto& c : cases) EXPECT_EQ(c.check.details(), c.details);
}

// An unset listing means that nothing is known, and an empty one that the build has nothing of
// that kind, so the two must stay distinct. The encoder listing is left unset here by check_of.
TEST(ToolCheckReport, LacksOnlyWhatAPresentListingLacks) {
    ToolCheck check = check_of(known("6.0", 6, 0), known("6.0", 6, 0));
    check.filters = NameSet{"scale", "amix"};
    // This replaces the set from check_of that held "mp4", so the same name turns from present to
    // lacking.
    check.muxers = NameSet{};
    EXPECT_FALSE(check.lacks_encoder("libx264"));  // absent listing lacks nothing
    EXPECT_FALSE(check.lacks_filter("scale"));
    // Names are compared exactly, upper and lower case included.
    EXPECT_TRUE(check.lacks_filter("Scale"));
    EXPECT_TRUE(check.lacks_filter("arnndn"));
    EXPECT_TRUE(check.lacks_muxer("mp4"));  // present and empty lacks everything
}

// Flattens the variant to one string, so that a table row can state the alternative and its
// payload together. The lambda names its return type because std::visit needs the same type from
// every alternative, and the branches would otherwise yield both literals and strings.
std::string status_text(const HwStatus& status) {
    return std::visit(
        [](const auto& s) -> std::string {
            using S = std::decay_t<decltype(s)>;
            // The choice has to be made at compile time: ten_bit and reason are members of one
            // alternative each, and a plain if would have to compile both for all of them. The
            // last branch takes whatever is left, so an alternative added later would read
            // "absent" until it gets its own branch.
            if constexpr (std::is_same_v<S, HwStatus::NotChecked>) return "not checked";
            else if constexpr (std::is_same_v<S, HwStatus::Works>) return s.ten_bit ? "works 10-bit" : "works";
            else if constexpr (std::is_same_v<S, HwStatus::Fails>) return "fails: " + s.reason;
            else return "absent";
        },
        status.value);
}

// The encoder listing is asked first: a name it lacks is absent, even with a test result on
// record. For a listed name, or with no listing, the results decide: none at all gives "not
// checked", while results without that name give "absent".
TEST(ToolCheckReport, HardwareStatus) {
    using Hardware = std::vector<std::pair<std::string, HwSupport>>;
    // The repeated h264_nvenc entry shows that the first match counts. A vector of pairs can hold
    // such a duplicate, where a map would keep one.
    const Hardware tested = {
        {"h264_nvenc", {HwSupport::Works{true}}},
        {"hevc_qsv", {HwSupport::Fails{"No Intel GPU with Quick Sync (x)"}}},
        {"h264_nvenc", {HwSupport::Fails{"second entry"}}},
        {"h264_qsv", {HwSupport::Works{false}}},
    };
    // Both inputs are optional because unset and empty lead to different answers: with h264_nvenc
    // listed, unset hardware gives "not checked" and an empty list gives "absent".
    struct Case {
        std::optional<NameSet> encoders;
        std::optional<Hardware> hardware;
        const char* encoder;
        const char* status;
    } cases[] = {
        {NameSet{"h264_nvenc"}, std::nullopt, "h264_nvenc", "not checked"},
        {NameSet{"h264_nvenc"}, std::nullopt, "hevc_nvenc", "absent"},
        {NameSet{}, tested, "h264_nvenc", "absent"},
        {NameSet{"h264_nvenc"}, Hardware{}, "h264_nvenc", "absent"},
        {NameSet{"h264_nvenc", "hevc_qsv", "h264_qsv"}, tested, "h264_nvenc", "works 10-bit"},
        {NameSet{"h264_nvenc", "hevc_qsv", "h264_qsv"}, tested, "hevc_qsv", "fails: No Intel GPU with Quick Sync (x)"},
        {NameSet{"h264_nvenc", "hevc_qsv", "h264_qsv"}, tested, "h264_qsv", "works"},
        {NameSet{"h264_nvenc", "hevc_qsv", "h264_qsv"}, tested, "hevc_amf", "absent"},
        {std::nullopt, std::nullopt, "h264_amf", "not checked"},
        {std::nullopt, tested, "hevc_qsv", "fails: No Intel GPU with Quick Sync (x)"},
        {std::nullopt, tested, "H264_NVENC", "absent"},
    };
    for (const auto& c : cases) {
        ToolCheck check = check_of(known("6.0", 6, 0), known("6.0", 6, 0));
        check.encoders = c.encoders;
        check.hardware = c.hardware;
        EXPECT_EQ(status_text(check.hardware_status(c.encoder)), c.status) << c.encoder;
    }
}

}  // namespace
