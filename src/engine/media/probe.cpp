/*
 * Turns ffprobe's JSON description of a file into a MediaInfo. MediaInfo::probe runs the tool
 * under a time limit and words its failures for the user; ProbeOutput::read copies the JSON into
 * plain structs; from_probe then picks the video stream and derives the values. Rates, times and
 * bit rates stay text until that last step, so an unreadable one becomes zero or unset there
 * instead of failing the read. from_probe starts no process, so it also works on JSON obtained in
 * another way.
 */
#include "engine/media/probe.hpp"
#include "engine/media/frame_index.hpp"

#include <cmath>

#include <fmt/format.h>

#include "base/json_reader.hpp"
#include "engine/media/media.hpp"
#include "platform/path.hpp"
#include "base/text.hpp"

namespace media {

namespace {

using json_reader::Value;

ProbeDisposition read_disposition(const Value& value) {
    auto object = value.object("struct ProbeDisposition");
    ProbeDisposition d;
    // A stream that doesn't say is taken as real video, not as a cover picture.
    d.attached_pic = object.value_or<std::uint8_t>("attached_pic", 0);
    return d;
}

// Keys match by exact case, so both spellings are kept apart; audio_info prefers the lower-case
// one.
ProbeStreamTags read_tags(const Value& value) {
    auto object = value.object("struct ProbeStreamTags");
    ProbeStreamTags t;
    t.language = object.optional<std::string>("language");
    t.title = object.optional<std::string>("title");
    t.language_upper = object.optional<std::string>("LANGUAGE");
    t.title_upper = object.optional<std::string>("TITLE");
    t.rotate = object.optional<std::string>("rotate");
    return t;
}

// Fields are optional because audio and subtitle streams lack the video ones, and the reverse.
ProbeStream read_stream(const Value& value) {
    auto object = value.object("struct ProbeStream");
    ProbeStream s;
    s.codec_type = object.optional<std::string>("codec_type");
    s.codec_name = object.optional<std::string>("codec_name");
    s.width = object.optional<std::uint32_t>("width");
    s.height = object.optional<std::uint32_t>("height");
    s.r_frame_rate = object.optional<std::string>("r_frame_rate");
    s.avg_frame_rate = object.optional<std::string>("avg_frame_rate");
    s.start_time = object.optional<std::string>("start_time");
    s.color_transfer = object.optional<std::string>("color_transfer");
    s.color_primaries = object.optional<std::string>("color_primaries");
    s.pix_fmt = object.optional<std::string>("pix_fmt");
    s.channel_layout = object.optional<std::string>("channel_layout");
    s.sample_rate = object.optional<std::string>("sample_rate");
    s.tags = object.optional("tags", read_tags);
    s.disposition = object.value_or("disposition", ProbeDisposition{}, read_disposition);
    // Kept as raw JSON, since the entries differ in shape; rotation_of picks out what it needs.
    s.side_data_list = object.value_or<std::vector<nlohmann::json>>("side_data_list", {});
    return s;
}

ProbeFormat read_format(const Value& value) {
    auto object = value.object("struct ProbeFormat");
    ProbeFormat f;
    f.duration = object.optional<std::string>("duration");
    f.bit_rate = object.optional<std::string>("bit_rate");
    f.start_time = object.optional<std::string>("start_time");
    f.format_name = object.optional<std::string>("format_name");
    return f;
}

// Both parts must be present or the read fails. An empty stream list passes here and is refused
// later by from_probe for having no video.
ProbeOutput read_output(const Value& value) {
    auto object = value.object("struct ProbeOutput");
    ProbeOutput out;
    out.streams = object.required("streams", [](const Value& v) { return v.array_of(read_stream); });
    out.format = object.required("format", read_format);
    return out;
}

// A rate or a length read from ffprobe: NaN, infinite or negative stands for
// a value ffprobe does not know, and reads as 0.
double known_amount(double value) { return std::isfinite(value) && value > 0 ? value : 0.0; }

// None for a missing text and for one that isn't a number, such as "N/A". Whether the number is
// finite is left to the callers.
std::optional<double> decimal(const std::optional<std::string>& text) {
    if (!text) return std::nullopt;
    return text::parse_decimal(*text);
}

// An optional "+", then digits only.
std::optional<std::uint64_t> unsigned_text(std::string_view s) {
    if (!s.empty() && s.front() == '+') s.remove_prefix(1);
    return text::parse_unsigned(s);
}

// The first numeric rotation in the side data wins, even when it is 0. The "rotate" tag counts
// just when there is none.
double rotation_of(const ProbeStream& video) {
    std::optional<double> rotation;
    for (const auto& entry : video.side_data_list) {
        if (!entry.is_object()) continue;
        auto found = entry.find("rotation");
        if (found == entry.end() || !found->is_number()) continue;
        rotation = found->get<double>();
        break;
    }
    if (!rotation && video.tags && video.tags->rotate) {
        rotation = text::parse_decimal(text::trim(*video.tags->rotate)).value_or(0.0);
    }
    double r = rotation.value_or(0.0);
    // from_probe converts the angle to an integer, which is undefined for NaN or infinity.
    return std::isfinite(r) ? r : 0.0;
}

// from_probe treats having a label as being HDR, so adding a transfer here also changes is_hdr.
// Other transfers, such as bt709, give none.
std::optional<std::string> hdr_label_of(const std::optional<std::string>& transfer) {
    if (!transfer) return std::nullopt;
    if (*transfer == "smpte2084") return "HDR10 (PQ / SMPTE ST 2084)";
    if (*transfer == "arib-std-b67") return "HLG (Hybrid Log-Gamma)";
    if (*transfer == "smpte428") return "SMPTE 428 (DCDM)";
    return std::nullopt;
}

std::string file_name_of(const std::filesystem::path& path) {
    // The last named component; a trailing separator or "." does not hide it.
    std::filesystem::path last;
    // relative_path leaves out the root, so "/" has no name and gives "unknown";
    // "/media/clip.mp4/." gives "clip.mp4".
    for (const auto& part : path.relative_path()) {
        if (part.empty() || part == ".") continue;
        last = part;
    }
    if (last.empty() || last == "..") return "unknown";
    if (!platform::is_unicode_path(last)) return "unknown";
    return platform::path_to_utf8(last);
}

// `index` is the position among the audio streams, from 0, not ffprobe's index over the whole
// file.
AudioStreamInfo audio_info(const ProbeStream& stream, std::size_t index) {
    AudioStreamInfo a;
    a.codec = stream.codec_name.value_or("");
    if (stream.tags) {
        // Language and title fall back separately, so one may come from the lower-case key and the
        // other from the upper-case key.
        a.language = stream.tags->language ? stream.tags->language : stream.tags->language_upper;
        a.title = stream.tags->title ? stream.tags->title : stream.tags->title_upper;
    }
    a.channel_layout = stream.channel_layout;
    if (stream.sample_rate) {
        auto rate = unsigned_text(*stream.sample_rate);
        // A rate that doesn't fit in 32 bits is left unset, because the cast would wrap it to a
        // wrong number.
        if (rate && *rate <= 0xFFFFFFFFu) a.sample_rate = static_cast<std::uint32_t>(*rate);
    }
    a.index = index;
    return a;
}

}  // namespace

Result<ProbeOutput, std::string> ProbeOutput::read(std::string_view json) { return json_reader::read(json, read_output); }

// Reads a fraction or a plain number: "30000/1001" gives about 29.97 and "25" gives 25.
double parse_rate(const std::optional<std::string>& text) {
    if (!text) return 0;
    std::string_view s = *text;
    auto slash = s.find('/');
    if (slash == std::string_view::npos) return known_amount(text::parse_decimal(s).value_or(0.0));
    double numerator = text::parse_decimal(s.substr(0, slash)).value_or(0.0);
    // An unreadable denominator counts as 1, so the numerator stands. A zero one, as in the "0/0"
    // ffprobe writes for an unknown rate, gives 0.
    double denominator = text::parse_decimal(s.substr(slash + 1)).value_or(1.0);
    if (denominator == 0) return 0;
    return known_amount(numerator / denominator);
}

}  // namespace media

// Track 1 without a title, with language "eng", layout "5.1" and codec "ac3", reads "Track 1 · eng
// · 5.1 · ac3".
std::string AudioStreamInfo::label() const {
    std::string out = fmt::format("Track {}", index);
    auto add = [&out](std::string_view part) {
        out += " \u00B7 ";
        out += part;
    };
    if (title) add(*title);
    // "und" is the ISO 639 code for an undetermined language and would tell the user nothing.
    if (language && *language != "und") add(*language);
    if (channel_layout) add(*channel_layout);
    add(codec);
    return out;
}

// An unknown pixel format counts as not deep.
bool MediaInfo::high_bit_depth() const { return pix_fmt && media::is_deep_pix_fmt(*pix_fmt); }

Result<MediaInfo, std::string> MediaInfo::from_probe(const std::filesystem::path& path, const media::ProbeOutput& output) {
    using media::ProbeStream;
    // Points into `output`, which outlives its use here.
    const ProbeStream* video = nullptr;
    for (const auto& s : output.streams) {
        // Cover art is listed as a video stream too. Without this test a music file with a cover
        // would pass for a video.
        if (s.codec_type == "video" && s.disposition.attached_pic == 0) {
            video = &s;
            break;
        }
    }
    if (!video) return Err{std::string("No video stream found")};

    MediaInfo info;
    for (const auto& s : output.streams) {
        if (s.codec_type != "audio") continue;
        // Must run before the push below, since the empty list is what marks the first audio
        // stream.
        if (info.audio_streams.empty()) info.audio_codec = s.codec_name;
        info.audio_streams.push_back(media::audio_info(s, info.audio_streams.size()));
    }

    info.duration = media::known_amount(media::decimal(output.format.duration).value_or(0.0));
    // From bits to whole kilobits per second, rounded down: "128500" gives 128. Unreadable text
    // gives 0.
    if (output.format.bit_rate) info.bitrate_kbps = media::unsigned_text(*output.format.bit_rate).value_or(0) / 1000;

    double r = media::parse_rate(video->r_frame_rate);
    double avg = media::parse_rate(video->avg_frame_rate);
    // r_frame_rate is the base rate that fits the timestamps and can be far above the real one.
    // With 1000 against an average of 29.97 the average is used; with 120 against 60, r stays.
    info.fps = (avg > 0 && avg < 70 && r > 210) ? avg : r;
    info.average_fps = avg;
    // A difference within 0.1 % is tolerated: 30 against 30000/1001 differs by 0.02997, just under
    // the limit of 0.03, and counts as constant. 30 against 29.9 is variable.
    info.variable_rate = avg > 0 && r > 0 && std::fabs(r - avg) > r * 1e-3;

    auto video_start = media::decimal(video->start_time);
    auto container_start = media::decimal(output.format.start_time);
    if (container_start && std::isfinite(*container_start)) info.container_start = *container_start;
    info.format_name = output.format.format_name.value_or("");
    info.seeks_by_key_frame = media::seeks_by_key_frame(info.format_name);
    if (video_start && container_start) {
        double delay = *video_start - *container_start;
        // How much later the video starts than the container: 1.48 against 1.40 gives 0.08. A
        // video that starts earlier gives 0.
        info.start_delay = media::known_amount(delay);
    }

    info.color_transfer = video->color_transfer;
    info.color_primaries = video->color_primaries;
    info.pix_fmt = video->pix_fmt;
    info.hdr_label = media::hdr_label_of(video->color_transfer);
    info.is_hdr = info.hdr_label.has_value();
    info.file_name = media::file_name_of(path);

    // Rounded first, so that 359.6 becomes 360 and then 0. A negative angle is brought into range
    // before the unsigned cast: -90 becomes 270.
    double turn = std::fmod(std::round(media::rotation_of(*video)), 360.0);
    if (turn < 0) turn += 360.0;
    info.rotation = static_cast<std::uint32_t>(turn) % 360;
    // Modulo 180, both quarter turns become 90 (270 and -90 alike) and a half turn becomes 0, so
    // one comparison is enough.
    double d = std::fmod(media::rotation_of(*video), 180.0);
    if (d < 0) d += 180.0;
    std::uint32_t w = video->width.value_or(0);
    std::uint32_t h = video->height.value_or(0);
    bool quarter_turn = std::fabs(d - 90.0) < 1.0;
    // The size as shown, not as stored: 1920x1080 turned by 90 degrees becomes 1080x1920.
    info.width = quarter_turn ? h : w;
    info.height = quarter_turn ? w : h;

    info.path = path;
    info.video_codec = video->codec_name.value_or("");
    return info;
}

Result<MediaInfo, std::string> MediaInfo::probe(const std::filesystem::path& path,
                                                const std::optional<std::string>& ffprobe_path) {
    // The path goes to ffprobe as UTF-8, which a name that isn't valid Unicode has no form in.
    if (!platform::is_unicode_path(path)) return Err{std::string("Path contains invalid Unicode")};

    // Absolute, so that a name like "-x.mp4" or "concat:a.mp4" stays a file name.
    std::error_code ec;
    std::filesystem::path absolute = std::filesystem::absolute(path, ec);
    if (ec) absolute = path;
    auto description = media::tool_command(media::resolve_tool("ffprobe", ffprobe_path));
    description.args = {"-v",           "error",         "-print_format", "json", "-show_format", "-show_streams",
                        platform::path_to_utf8(absolute)};
    auto run = media::output_within(description);
    if (!run) {
        const auto& error = run.error();
        // Each kind returns its own message, so below the switch `run` holds an output.
        switch (error.kind) {
            case media::RunError::Kind::Spawn:
                return Err{fmt::format("Failed to launch ffprobe: {}\nMake sure ffprobe is installed and on PATH.",
                                       error.text())};
            case media::RunError::Kind::Timeout:
                return Err{fmt::format("ffprobe gave {} reading the file.\nIs the drive or network share it is on still "
                                       "connected?",
                                       error.text())};
            case media::RunError::Kind::Wait:
            case media::RunError::Kind::TooMuchOutput:
            case media::RunError::Kind::TooMuchErrorOutput:
                return Err{fmt::format("ffprobe failed: {}", error.text())};
        }
    }
    // A failed exit discards whatever JSON was written; standard error becomes the message.
    if (!run->exit.success()) {
        std::string reason = text::decode_lossy(run->stderr_bytes);
        // A death by signal usually leaves nothing on standard error; say how it ended.
        if (!run->exit.exited && text::trim(reason).empty()) reason = media::exit_status_text(run->exit);
        return Err{fmt::format("ffprobe error:\n{}", reason)};
    }

    auto output = media::ProbeOutput::read(run->stdout_bytes);
    if (!output) return Err{fmt::format("Could not parse ffprobe JSON: {}", output.error())};
    // Receives the path as the caller gave it; the absolute form served just the command line.
    return from_probe(path, *output);
}
