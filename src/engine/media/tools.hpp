// What the installed FFmpeg build can do: the tools' versions, the build's
// encoders, filters and output formats, its licence, and which GPU encoders
// really work on this machine. Also the reports the interface draws from it.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <variant>
#include <vector>

#include "base/result.hpp"

// One tool's version.
struct ToolVersion {
    struct Known {
        std::string text;  // the version word as printed, "n" and build suffix included
        std::uint32_t major;
        std::uint32_t minor;
    };
    // A version word whose number part does not begin with a digit (possibly empty).
    struct Unparsed {
        std::string word;
    };
    // The query of the tool failed.
    struct Missing {
        std::string error;
    };

    std::variant<Known, Unparsed, Missing> value;

    const Known* known() const { return std::get_if<Known>(&value); }
    const Missing* missing() const { return std::get_if<Missing>(&value); }
    bool is_missing() const { return missing() != nullptr; }
    // Known below 4.3.
    bool too_old() const;
    // The whole word, or "not found".
    std::string version_text() const;
    // The word cut before its first "+" or "-"; "not found" when missing.
    std::string short_text() const;
};

// The outcome of one GPU encoder's test encodes.
struct HwSupport {
    struct Works {
        bool ten_bit;  // 10-bit input was encoded without falling back to 8 bits
    };
    struct Fails {
        std::string reason;  // one line, ready to show
    };
    std::variant<Works, Fails> value;
};

// What a check says about one GPU encoder.
struct HwStatus {
    struct NotChecked {};
    struct Works {
        bool ten_bit;
    };
    struct Fails {
        std::string reason;  // a copy, so it outlives a replaced check
    };
    struct Absent {};
    std::variant<NotChecked, Works, Fails, Absent> value;
};

// Names of a listing, looked up without building a string.
struct NameHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
};
using NameSet = std::unordered_set<std::string, NameHash, std::equal_to<>>;

// speechnorm, which the generated commands use, arrived in 4.4.
inline constexpr std::uint32_t minimum_major = 4;
inline constexpr std::uint32_t minimum_minor = 4;

namespace media {
// How usable a checked build is.
enum class CheckLevel : std::uint8_t {
    Usable = 0,
    // A version older than the minimum, required names lacking, or a program
    // that runs but does not answer as FFmpeg's tools do.
    UsableWithLimits = 1,
    CannotRun = 2,  // ffmpeg or ffprobe cannot be run
};

// The licence the build was configured with.
enum class Licence : std::uint8_t {
    Lgpl2_1OrLater = 0,
    Lgpl3OrLater = 1,
    Gpl2OrLater = 2,
    Gpl3OrLater = 3,
    NonFree = 4,  // --enable-nonfree: not redistributable
    Unknown = 255,  // the version output has no configuration line
};
}  // namespace media

// The outcome of one check of the FFmpeg build.
struct ToolCheck {
    ToolVersion ffmpeg;
    ToolVersion ffprobe;
    std::vector<std::string> missing_encoders;  // required names the listing lacks, in required order
    std::vector<std::string> missing_filters;
    std::vector<std::string> missing_muxers;
    std::optional<NameSet> encoders;  // absent when the listing was not read or not believed
    std::optional<NameSet> filters;
    std::optional<NameSet> muxers;
    std::optional<std::vector<std::pair<std::string, HwSupport>>> hardware;  // stored once the GPU tests end
    media::Licence ffmpeg_licence = media::Licence::Unknown;

    media::CheckLevel level() const;
    std::string headline() const;
    std::string short_status() const;
    std::string details() const;
    std::vector<std::string> missing_lines() const;
    bool lacks_encoder(std::string_view name) const;
    bool lacks_filter(std::string_view name) const;
    bool lacks_muxer(std::string_view name) const;
    HwStatus hardware_status(std::string_view encoder) const;
    // "ffmpeg", "ffprobe" or "ffmpeg and ffprobe": the programs that run but
    // do not answer as FFmpeg's do (a version output that names no version;
    // for ffmpeg also every listing failed). Empty when both answer.
    std::string_view not_answering() const;
    // Whether the ffmpeg that runs answers as FFmpeg does.
    bool ffmpeg_answers() const;
};

namespace media {

// Queries both tools side by side and returns what the build offers. Blocks
// for about as long as the slowest query (each at most 20 s). Every failure
// of a tool is recorded in the result. Throws only on a program fault (a
// query thread that could not start or ended by an exception), after every
// started thread has ended.
ToolCheck check_tools(const std::optional<std::string>& ffmpeg_path, const std::optional<std::string>& ffprobe_path,
                      const std::vector<std::string>& required_encoders,
                      const std::vector<std::string>& required_filters,
                      const std::vector<std::string>& required_muxers);

// The version word of a "-version" output's first line; never Missing.
ToolVersion parse_version(std::string_view output);
// The number spelled by the leading ASCII digits; none without one or beyond 32 bits.
std::optional<std::uint32_t> leading_number(std::string_view s);
// The licence of "ffmpeg -version" output.
Licence parse_licence(std::string_view output);
// The names of a listing; none when the listing knows none of the required
// names (with an empty required list the listing is taken as read).
std::optional<NameSet> read_listing(std::string_view output, const std::vector<std::string>& required);
NameSet parse_listing(std::string_view output);
// The required names a known set lacks, in their order; none for an absent set.
std::vector<std::string> missing_from(const std::optional<NameSet>& names, const std::vector<std::string>& required);

// ---- GPU encoder tests ----

inline constexpr std::chrono::seconds test_encode_limit{15};

// The text after the last "_" of an encoder name ("nvenc", "qsv", "amf").
std::string_view encoder_family(std::string_view encoder);

// Tests each encoder with its quality argument texts; families run side by
// side, the encoders of one family one after another. The result keeps the
// given order. Throws only on a program fault, after every family has ended.
std::vector<std::pair<std::string, HwSupport>> probe_hardware(
    const std::optional<std::string>& ffmpeg_path,
    const std::vector<std::pair<std::string, std::vector<std::string>>>& encoders);

// An 8-bit test encode, then a 10-bit one when the first works.
HwSupport try_encoder(const std::filesystem::path& ffmpeg, std::string_view encoder,
                      const std::vector<std::string>& args);

// Five black 1280x720 frames through the encoder into the null output.
// Success carries everything ffmpeg wrote to standard error; a failure its
// one-line reason.
Result<std::string, std::string> test_encode(const std::filesystem::path& ffmpeg, std::string_view encoder,
                                             const std::vector<std::string>& args, bool ten_bit);

}  // namespace media
