#include "engine/preflight/rules.hpp"

#include <algorithm>

#include <fmt/format.h>

namespace preflight {

const std::array<EncoderCodec, 33> ENCODER_CODECS = {{
    {"libx264", "h264"},        {"libx264rgb", "h264"},   {"libopenh264", "h264"},
    {"libx265", "hevc"},        {"libkvazaar", "hevc"},   {"libvpx", "vp8"},
    {"libvpx-vp9", "vp9"},      {"libaom-av1", "av1"},    {"libsvtav1", "av1"},
    {"librav1e", "av1"},        {"libxvid", "mpeg4"},     {"libtheora", "theora"},
    {"libopenjpeg", "jpeg2000"}, {"libwebp", "webp"},     {"libwebp_anim", "webp"},
    {"libjxl", "jpegxl"},       {"prores_ks", "prores"},  {"prores_aw", "prores"},
    {"vc2", "dirac"},           {"flv", "flv1"},          {"msmpeg4", "msmpeg4v3"},
    {"mpeg2_qsv", "mpeg2video"}, {"libopus", "opus"},     {"libvorbis", "vorbis"},
    {"libmp3lame", "mp3"},      {"libshine", "mp3"},      {"libtwolame", "mp2"},
    {"libfdk_aac", "aac"},      {"libspeex", "speex"},    {"libgsm", "gsm"},
    {"libgsm_ms", "gsm_ms"},    {"dca", "dts"},           {"g722", "adpcm_g722"},
}};

namespace {

constexpr std::string_view mp4_refused[] = {
    "prores",   "dnxhd",    "ffv1",      "vp8",      "theora",   "utvideo",      "huffyuv",  "ffvhuff",
    "rawvideo", "cfhd",     "hap",       "msmpeg4v2", "msmpeg4v3", "wmv1",       "wmv2",     "flv1",
    "svq1",     "cinepak",  "gif",       "magicyuv", "qtrle",    "dvvideo",      "h263",     "jpegls",
    "snow",     "tiff",     "v210",      "pcm_u8",   "pcm_s8",   "pcm_alaw",     "pcm_mulaw", "wmav1",
    "wmav2",    "speex",    "gsm",       "nellymoser", "adpcm_ima_wav", "adpcm_ms", "adpcm_g722",
};

constexpr std::string_view encoder_suffixes[] = {"mf",    "at",     "qsv",     "amf",     "omx",        "nvenc",
                                                 "vaapi", "vulkan", "v4l2m2m", "d3d12va", "mediacodec", "videotoolbox"};

struct SwitchCandidate {
    std::string_view word, format;
};
constexpr SwitchCandidate switch_candidates[] = {{"mkv", "matroska"}, {"mov", "mov"}, {"mp4", "mp4"}, {"webm", "webm"}};

// ffmpeg writes a display matrix into these; Matroska and WebM get none.
constexpr std::string_view rotation_keepers[] = {"mp4", "mov"};

template <std::size_t N>
bool one_of(std::string_view name, const std::string_view (&names)[N]) {
    return std::find(std::begin(names), std::end(names), name) != std::end(names);
}

bool one_of(std::string_view name, std::initializer_list<std::string_view> names) {
    return std::find(names.begin(), names.end(), name) != names.end();
}

}  // namespace

std::optional<std::string> container_refuses(std::string_view format, std::string_view codec, StreamKind kind,
                                             std::optional<std::uint32_t> sample_rate) {
    const bool audio = kind == StreamKind::Audio;
    if (format == "gif") {
        if (audio || codec != "gif") return "a GIF holds GIF pictures and no sound";
    } else if (format == "webp") {
        if (audio || codec != "webp") return "a WebP holds WebP pictures and no sound";
    } else if (format == "mp3") {
        if (audio && codec != "mp3") return "an MP3 file holds only MP3 audio";
    } else if (format == "mp4") {
        if (one_of(codec, mp4_refused)) return fmt::format("MP4 has no way to store {}", codec);
        if (codec == "mp3" && sample_rate && *sample_rate < 16000)
            return fmt::format("MP4 doesn't take MP3 below 16 kHz, and this is {} Hz", *sample_rate);
        if (codec == "truehd") return "ffmpeg only writes TrueHD into MP4 as an experimental feature";
    } else if (format == "mov") {
        if (codec == "vp8") return "ffmpeg can't write VP8 into MOV";
        if (one_of(codec, {"vp9", "av1", "flac", "opus", "truehd"}))
            return fmt::format("ffmpeg writes {} into MP4 but not into MOV", codec);
    } else if (format == "matroska") {
        if (one_of(codec, {"nellymoser", "pcm_s8", "gsm"})) return fmt::format("Matroska has no way to store {}", codec);
    } else if (format == "webm") {
        bool fits = audio ? one_of(codec, {"opus", "vorbis"}) : one_of(codec, {"vp8", "vp9", "av1"});
        if (!fits) return "WebM carries only VP8, VP9 or AV1 video and Opus or Vorbis audio";
    }
    return std::nullopt;
}

std::string container_name(std::string_view format) {
    if (format == "webm") return "WebM";
    if (format == "webp") return "WebP";
    if (format == "matroska") return "MKV";
    std::string upper(format);
    for (char& c : upper)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return upper;
}

std::string encoder_codec(std::string_view encoder) {
    for (const auto& row : ENCODER_CODECS)
        if (row.encoder == encoder) return std::string(row.codec);
    auto underscore = encoder.rfind('_');
    if (underscore != std::string_view::npos && one_of(encoder.substr(underscore + 1), encoder_suffixes))
        return std::string(encoder.substr(0, underscore));
    return std::string(encoder);
}

std::vector<std::string_view> rotation_keeping_formats(std::string_view video_codec) {
    std::vector<std::string_view> formats;
    for (std::string_view format : rotation_keepers)
        if (!container_refuses(format, video_codec, StreamKind::Video, std::nullopt)) formats.push_back(format);
    return formats;
}

std::string switch_suggestion(std::string_view codec, StreamKind kind, std::optional<std::uint32_t> sample_rate) {
    for (const auto& candidate : switch_candidates)
        if (!container_refuses(candidate.format, codec, kind, sample_rate))
            return fmt::format(", or switch to {}", candidate.word);
    return "";
}

}  // namespace preflight
