/*
 * Pins down what the preflight rules answer for a format, a codec, a stream kind and a sample
 * rate: no value when the container takes the stream, or the whole sentence that tells why not.
 * Further tables cover the display name of a container, the codec behind an encoder name and the
 * hint to switch container. The tests share no state, so they can run in any order.
 */
#include "engine/preflight/rules.hpp"

#include <gtest/gtest.h>

namespace {

using preflight::StreamKind;
constexpr auto V = StreamKind::Video;
constexpr auto A = StreamKind::Audio;

TEST(ContainerRefuses, Table) {
    struct Case {
        const char* format;
        const char* codec;
        StreamKind kind;
        // Empty when no rate is given. The MP3 row without one expects no refusal, so the 16 kHz
        // limit applies only to a given rate.
        std::optional<std::uint32_t> rate;
        // Empty means accepted. A text is compared whole, so rewording a message in the rules
        // means changing its row here.
        std::optional<std::string> reason;
    };
    // The MP3 limit lets its own value through: 8000 is refused, 16000 passes. In an mp3 file,
    // h264 video gives no reason while aac audio does, so that rule looks at audio only.
    const Case cases[] = {
        {"mp4", "mp3", A, 8000, "MP4 doesn't take MP3 below 16 kHz, and this is 8000 Hz"},
        {"mp4", "mp3", A, 16000, std::nullopt},
        {"mp4", "mp3", A, std::nullopt, std::nullopt},
        {"mp4", "prores", V, std::nullopt, "MP4 has no way to store prores"},
        {"mp4", "pcm_s8", A, 48000, "MP4 has no way to store pcm_s8"},
        {"mp4", "pcm_s16le", A, 48000, std::nullopt},
        {"mp4", "truehd", A, 48000, "ffmpeg only writes TrueHD into MP4 as an experimental feature"},
        {"mov", "truehd", A, 48000, "ffmpeg writes truehd into MP4 but not into MOV"},
        {"mov", "vp8", V, std::nullopt, "ffmpeg can't write VP8 into MOV"},
        {"mov", "vp9", V, std::nullopt, "ffmpeg writes vp9 into MP4 but not into MOV"},
        {"gif", "gif", V, std::nullopt, std::nullopt},
        {"gif", "h264", V, std::nullopt, "a GIF holds GIF pictures and no sound"},
        {"gif", "gif", A, std::nullopt, "a GIF holds GIF pictures and no sound"},
        {"webp", "aac", A, 48000, "a WebP holds WebP pictures and no sound"},
        {"webp", "webp", V, std::nullopt, std::nullopt},
        {"mp3", "h264", V, std::nullopt, std::nullopt},
        {"mp3", "aac", A, 44100, "an MP3 file holds only MP3 audio"},
        {"webm", "opus", A, 48000, std::nullopt},
        {"webm", "aac", A, 48000, "WebM carries only VP8, VP9 or AV1 video and Opus or Vorbis audio"},
        {"webm", "vp9", V, std::nullopt, std::nullopt},
        {"webm", "h264", V, std::nullopt, "WebM carries only VP8, VP9 or AV1 video and Opus or Vorbis audio"},
        {"matroska", "gsm", A, 8000, "Matroska has no way to store gsm"},
        {"matroska", "prores", V, std::nullopt, std::nullopt},
        {"avi", "pcm_s8", A, 8000, std::nullopt},
        {"MP4", "prores", V, std::nullopt, std::nullopt},  // names are case-sensitive
    };
    for (const auto& c : cases)
        EXPECT_EQ(preflight::container_refuses(c.format, c.codec, c.kind, c.rate), c.reason)
            << c.format << " " << c.codec;
}

TEST(ContainerName, Table) {
    EXPECT_EQ(preflight::container_name("webm"), "WebM");
    EXPECT_EQ(preflight::container_name("webp"), "WebP");
    EXPECT_EQ(preflight::container_name("matroska"), "MKV");
    EXPECT_EQ(preflight::container_name("mp4"), "MP4");
    // A name without a spelling of its own comes out in capitals.
    EXPECT_EQ(preflight::container_name("ipod"), "IPOD");
}

TEST(EncoderCodec, TableSuffixAndFallback) {
    // A hardware suffix is cut only at the very end: h264_nvenc gives h264, h264_nvenc_x stays
    // whole, and a bare _nvenc leaves an empty name. mpeg2_qsv and g722 show that some names map
    // to a codec that cutting alone would not give.
    const std::pair<const char*, const char*> cases[] = {
        {"libfdk_aac", "aac"},   {"h264_mf", "h264"},         {"h264_nvenc", "h264"}, {"hevc_qsv", "hevc"},
        {"av1_amf", "av1"},      {"h264_nvenc_x", "h264_nvenc_x"}, {"libvpx-vp9", "vp9"}, {"aac", "aac"},
        {"mpeg4", "mpeg4"},      {"pcm_s16le", "pcm_s16le"},   {"g722", "adpcm_g722"}, {"mpeg2_qsv", "mpeg2video"},
        {"hevc_videotoolbox", "hevc"}, {"_nvenc", ""},
    };
    for (const auto& [encoder, codec] : cases) EXPECT_EQ(preflight::encoder_codec(encoder), codec) << encoder;
}

TEST(SwitchSuggestion, FirstCandidateThatTakesTheStream) {
    // Matroska refuses gsm in the table above, so the hint moves on to mov; prores, which Matroska
    // takes, gets mkv.
    EXPECT_EQ(preflight::switch_suggestion("gsm", A, 8000), ", or switch to mov");
    EXPECT_EQ(preflight::switch_suggestion("pcm_s8", A, 8000), ", or switch to mov");
    EXPECT_EQ(preflight::switch_suggestion("prores", V, std::nullopt), ", or switch to mkv");
    EXPECT_EQ(preflight::switch_suggestion("vp9", V, std::nullopt), ", or switch to mkv");
}

}  // namespace
