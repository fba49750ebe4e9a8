/*
 * Decides from name lists whether a muxer can hold a codec, and builds the advice that follows a
 * refusal. container_refuses is the core: the rotation and switch helpers ask it about each
 * container they consider, so a rule added there also changes what they recommend. It compares
 * exact codec names, which encoder_codec supplies for a stream that is encoded. A format without a
 * rule is accepted.
 */
#include "engine/preflight/rules.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "engine/ffmpeg/containers.hpp"

namespace preflight {

// The size is part of the type, so adding a row means changing the count here and in the header's
// declaration.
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

// A list of refusals: a codec missing here passes for MP4 unless container_refuses tests it
// separately, as it does for mp3 and truehd.
constexpr std::string_view mp4_refused[] = {
    "prores",   "dnxhd",    "ffv1",      "vp8",      "theora",   "utvideo",      "huffyuv",  "ffvhuff",
    "rawvideo", "cfhd",     "hap",       "msmpeg4v2", "msmpeg4v3", "wmv1",       "wmv2",     "flv1",
    "svq1",     "cinepak",  "gif",       "magicyuv", "qtrle",    "dvvideo",      "h263",     "jpegls",
    "snow",     "tiff",     "v210",      "pcm_u8",   "pcm_s8",   "pcm_alaw",     "pcm_mulaw", "wmav1",
    "wmav2",    "speex",    "gsm",       "nellymoser", "adpcm_ima_wav", "adpcm_ms", "adpcm_g722",
};

// Compared with the text after an encoder name's last underscore, so an entry has to be written
// without one.
constexpr std::string_view encoder_suffixes[] = {"mf",    "at",     "qsv",     "amf",     "omx",        "nvenc",
                                                 "vaapi", "vulkan", "v4l2m2m", "d3d12va", "mediacodec", "videotoolbox"};

// The containers advice suggests, most accepting first.
constexpr std::string_view switch_candidates[] = {"mkv", "mov", "mp4", "webm"};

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
    const ffmpeg::Container* known = ffmpeg::container_of_muxer(format);
    // Tested ahead of the format names: an animation container takes no audio, and just the codec
    // spelled like its own muxer.
    if (known && known->animation()) {
        // The picture codec is named as the container.
        if (audio || codec != known->muxer) return fmt::format("a {0} holds {0} pictures and no sound", known->label);
    } else if (format == "mp3") {
        if (audio && codec != "mp3") return "an MP3 file holds only MP3 audio";
    } else if (format == "mp4") {
        if (one_of(codec, mp4_refused)) return fmt::format("MP4 has no way to store {}", codec);
        // Applies just when the rate is given: 11025 Hz is refused, 16000 Hz passes, and an
        // unknown rate passes too.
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
    // A muxer the container table doesn't know is shown in capitals, so "abc" becomes "ABC"; bytes
    // outside a-z stay as they are.
    if (const ffmpeg::Container* c = ffmpeg::container_of_muxer(format)) return std::string(c->label);
    std::string upper(format);
    for (char& c : upper)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return upper;
}

std::string encoder_codec(std::string_view encoder) {
    // The table has to come before the suffix rule, which would turn "mpeg2_qsv" into "mpeg2"
    // instead of "mpeg2video". Without a row, "h264_nvenc" loses its suffix and gives "h264",
    // while "pcm_s16le" stays whole because "s16le" is no listed suffix.
    for (const auto& row : ENCODER_CODECS)
        if (row.encoder == encoder) return std::string(row.codec);
    auto underscore = encoder.rfind('_');
    if (underscore != std::string_view::npos && one_of(encoder.substr(underscore + 1), encoder_suffixes))
        return std::string(encoder.substr(0, underscore));
    return std::string(encoder);
}

std::vector<std::string_view> rotation_keeping_formats(std::string_view video_codec) {
    std::vector<std::string_view> formats;
    for (const ffmpeg::Container& c : ffmpeg::containers)
        if (c.keeps_rotation && !container_refuses(c.muxer, video_codec, StreamKind::Video, std::nullopt))
            formats.push_back(c.muxer);
    return formats;
}

std::string switch_suggestion(std::string_view codec, StreamKind kind, std::optional<std::uint32_t> sample_rate) {
    // The first candidate that accepts the stream wins, so the array's order is the preference.
    // For gsm audio Matroska refuses and MOV has no rule against it, which gives ", or switch to
    // mov". Each candidate needs a muxer, since the lookup is dereferenced unchecked.
    for (std::string_view name : switch_candidates)
        if (!container_refuses(*ffmpeg::muxer_for_container(name), codec, kind, sample_rate))
            return fmt::format(", or switch to {}", name);
    return "";
}

}  // namespace preflight
