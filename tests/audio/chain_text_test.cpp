#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/audio/settings.hpp"
#include "engine/ffmpeg/audio_chain.hpp"
#include "engine/ffmpeg/filter_text.hpp"
#include "engine/ffmpeg/spec.hpp"

namespace {

struct ChainCase {
    const char* name;
    TrackSettings settings;
    std::vector<std::string> models;
    std::optional<std::uint32_t> sample_rate;
    std::string expected;
};

TrackSettings with(void (*edit)(TrackSettings&)) {
    TrackSettings s;
    edit(s);
    return s;
}

const TrackSettings microphone = ffmpeg::default_audio_presets()[1].settings;
const std::string clarity_015 =
    "highpass=f=80:poles=2,equalizer=f=330:width_type=o:width=1.5:g=-0.9,equalizer=f=3500:width_type=o:width=1.5:g=0.6";

TEST(AudioChain, SettingsGiveExactText) {
    const ChainCase cases[] = {
        {"defaults", {}, {}, {}, ""},
        {"volume within a thousandth", with([](TrackSettings& s) { s.volume = 1.0005f; }), {}, {}, ""},
        {"volume just outside", with([](TrackSettings& s) { s.volume = 1.002f; }), {}, {}, "volume=1.002"},
        {"NaN volume", with([](TrackSettings& s) { s.volume = std::numeric_limits<float>::quiet_NaN(); }), {}, {}, ""},
        {"microphone rule",
         microphone,
         {"/models/voice.rnnn"},
         {},
         "volume=0.400,arnndn=m=\\'/models/voice.rnnn\\':mix=0.90," + clarity_015 + ",alimiter=limit=0.92257:level=0"},
        {"microphone rule without models", microphone, {}, {},
         "volume=0.400," + clarity_015 + ",alimiter=limit=0.92257:level=0"},
        {"model index past the list",
         with([](TrackSettings& s) { s.denoise_model = 1; }), {"/models/a.rnnn"}, {}, ""},
        {"empty model path", with([](TrackSettings& s) { s.denoise_model = 0; }), {""}, {}, ""},
        {"model path with filter characters",
         with([](TrackSettings& s) { s.denoise_model = 0; }),
         {"/m/it's [1],a;b.rnnn"},
         {},
         "arnndn=m=/m/it\\\\\\'s \\[1\\]\\,a\\;b.rnnn:mix=1.00"},
        {"model path with backslashes",
         with([](TrackSettings& s) { s.denoise_model = 0; }),
         {"C:\\m\\v.rnnn"},
         {},
// A format rule: only on Windows is the backslash a separator, written as "/".
#ifdef _WIN32
         "arnndn=m=\\'C:/m/v.rnnn\\':mix=1.00"},
#else
         "arnndn=m=\\'C:\\\\m\\\\v.rnnn\\':mix=1.00"},
#endif
        {"mix above one", with([](TrackSettings& s) { s.denoise_model = 0, s.denoise_mix = 1.7f; }), {"/m.rnnn"}, {},
         "arnndn=m=\\'/m.rnnn\\':mix=1.00"},
        {"mix below zero", with([](TrackSettings& s) { s.denoise_model = 0, s.denoise_mix = -0.2f; }), {"/m.rnnn"}, {},
         "arnndn=m=\\'/m.rnnn\\':mix=0.00"},
        {"gate at -40 dB", with([](TrackSettings& s) { s.gate_db = -40.0f; }), {}, {},
         "agate=threshold=0.010000:ratio=4:attack=10:release=250:range=0.06"},
        {"gate above full scale", with([](TrackSettings& s) { s.gate_db = 6.0f; }), {}, {},
         "agate=threshold=1.000000:ratio=4:attack=10:release=250:range=0.06"},
        {"clarity zero", with([](TrackSettings& s) { s.vocal_clarity = 0.0f; }), {}, {},
         "highpass=f=80:poles=2,equalizer=f=330:width_type=o:width=1.5:g=-0.0,"
         "equalizer=f=3500:width_type=o:width=1.5:g=0.0"},
        {"clarity above one", with([](TrackSettings& s) { s.vocal_clarity = 3.0f; }), {}, {},
         "highpass=f=80:poles=2,equalizer=f=330:width_type=o:width=1.5:g=-6.0,"
         "equalizer=f=3500:width_type=o:width=1.5:g=4.0"},
        {"limiter below its range", with([](TrackSettings& s) { s.limiter_db = -30.0f; }), {}, {},
         "alimiter=limit=0.06250:level=0"},
        {"limiter above full scale", with([](TrackSettings& s) { s.limiter_db = 3.0f; }), {}, {},
         "alimiter=limit=1.00000:level=0"},
        {"NaN limiter holds the floor", with([](TrackSettings& s) { s.limiter_db = std::numeric_limits<float>::quiet_NaN(); }),
         {}, {}, "alimiter=limit=0.06250:level=0"},
        {"loudnorm back to the track rate", with([](TrackSettings& s) { s.level_mode = LevelMode::Loudnorm; }), {},
         44100, "loudnorm,aformat=sample_rates=44100"},
        {"loudnorm, rate unknown", with([](TrackSettings& s) { s.level_mode = LevelMode::Loudnorm; }), {}, {},
         "loudnorm,aformat=sample_rates=48000"},
        {"loudnorm, rate zero", with([](TrackSettings& s) { s.level_mode = LevelMode::Loudnorm; }), {}, 0,
         "loudnorm,aformat=sample_rates=48000"},
        {"auto level", with([](TrackSettings& s) { s.level_mode = LevelMode::AutoLevel; }), {}, {},
         "dynaudnorm=f=500:g=31"},
        {"speech norm", with([](TrackSettings& s) { s.level_mode = LevelMode::SpeechNorm; }), {}, {},
         "speechnorm=e=3.0:r=0.0001:l=1"},
        {"every stage, in order",
         with([](TrackSettings& s) {
             s.volume = 0.5f, s.level_mode = LevelMode::Loudnorm, s.denoise_model = 0, s.denoise_mix = 0.5f;
             s.limiter_db = -6.0f, s.vocal_clarity = 1.0f, s.gate_db = -50.0f;
         }),
         {"/m.rnnn"},
         22050,
         "volume=0.500,arnndn=m=\\'/m.rnnn\\':mix=0.50,"
         "agate=threshold=0.003162:ratio=4:attack=10:release=250:range=0.06,"
         "highpass=f=80:poles=2,equalizer=f=330:width_type=o:width=1.5:g=-6.0,"
         "equalizer=f=3500:width_type=o:width=1.5:g=4.0,alimiter=limit=0.50119:level=0,"
         "loudnorm,aformat=sample_rates=22050"},
    };
    for (const auto& c : cases) {
        auto chain = ffmpeg::build_audio_filter_chain(c.settings, c.models, c.sample_rate);
        ASSERT_TRUE(chain.ok()) << c.name << ": " << chain.error();
        EXPECT_EQ(*chain, c.expected) << c.name;
    }
}

TEST(AudioChain, LoudnormResampleKeepsTheGivenLayout) {
    TrackSettings s;
    s.level_mode = LevelMode::Loudnorm;
    struct Case {
        std::optional<std::string_view> layout;
        std::string expected;
    } cases[] = {
        {"mono", "loudnorm,aformat=sample_rates=44100:channel_layouts=mono"},
        {"5.1(side)", "loudnorm,aformat=sample_rates=44100:channel_layouts=5.1(side)"},
        {std::nullopt, "loudnorm,aformat=sample_rates=44100"},
    };
    for (const Case& c : cases) EXPECT_EQ(*ffmpeg::build_audio_filter_chain(s, {}, 44100, c.layout), c.expected);
    // Without levelling the layout changes nothing.
    EXPECT_EQ(*ffmpeg::build_audio_filter_chain(TrackSettings{}, {}, 44100, "7.1"), "");
}

TEST(AudioChain, LayoutChannelCounts) {
    const std::pair<const char*, std::optional<unsigned>> cases[] = {
        {"mono", 1}, {"stereo", 2}, {"5.1(side)", 6}, {"7.1", 8}, {"quad(side)", 4}, {"6c", 6},
        {"0c", std::nullopt}, {"c", std::nullopt}, {"unknown", std::nullopt}, {"", std::nullopt}, {"Stereo", std::nullopt},
    };
    for (const auto& [layout, channels] : cases) EXPECT_EQ(ffmpeg::layout_channels(layout), channels) << layout;
}

TEST(AudioChain, ModelPathWithDoubleQuoteIsRefused) {
    TrackSettings s;
    s.denoise_model = 0;
    auto chain = ffmpeg::build_audio_filter_chain(s, {"/models/\"voice\".rnnn"}, {});
    ASSERT_FALSE(chain.ok());
    EXPECT_NE(chain.error().find("double quote"), std::string::npos) << chain.error();
    EXPECT_NE(chain.error().find("/models/\"voice\".rnnn"), std::string::npos) << chain.error();

    // A quoted path that is not chosen does no harm.
    s.denoise_model.reset();
    EXPECT_TRUE(ffmpeg::build_audio_filter_chain(s, {"/models/\"voice\".rnnn"}, {}).ok());
}

TEST(AudioChain, FilterNamesFollowTheChain) {
    TrackSettings s = microphone;
    s.gate_db = -40.0f;
    s.level_mode = LevelMode::Loudnorm;
    EXPECT_EQ(ffmpeg::audio_filter_names(s, {"/m.rnnn"}),
              (std::vector<std::string>{"volume", "arnndn", "agate", "highpass", "equalizer", "alimiter", "loudnorm",
                                        "aformat"}));
    EXPECT_EQ(ffmpeg::audio_filter_names(s, {}),
              (std::vector<std::string>{"volume", "agate", "highpass", "equalizer", "alimiter", "loudnorm", "aformat"}));
    EXPECT_TRUE(ffmpeg::audio_filter_names(TrackSettings{}, {}).empty());
}

TEST(AudioChain, OpusGetsItsChannelLayouts) {
    const std::string layouts = "aformat=channel_layouts=mono|stereo|3.0|quad|5.0|5.1|6.1|7.1:sample_fmts=flt";
    struct Case {
        std::string chain, codec, expected;
    } cases[] = {
        {"", "libopus", layouts},
        {"volume=1.200", "libopus", "volume=1.200," + layouts},
        {"volume=1.200", "aac", "volume=1.200"},
        {"", "aac", ""},
        {"volume=1.200", "opus", "volume=1.200"},
    };
    for (const auto& c : cases) EXPECT_EQ(ffmpeg::with_encoder_filter(c.chain, c.codec), c.expected) << c.codec;
}

TEST(AudioChain, CodecArguments) {
    struct Case {
        std::string codec;
        std::vector<std::string> expected;
    } cases[] = {
        {"copy", {"-i x", "-c:a copy"}},
        {"aac", {"-i x", "-c:a aac", "-b:a 192k"}},
        {"libopus", {"-i x", "-c:a libopus", "-b:a 192k"}},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args{"-i x"};
        ffmpeg::push_audio_codec(args, c.codec);
        EXPECT_EQ(args, c.expected) << c.codec;
    }
}

TEST(AudioChain, WhetherAnExportFiltersItsAudio) {
    TrackSettings louder;
    louder.volume = 1.5f;
    TrackSettings denoised;
    denoised.denoise_model = 0;
    struct Case {
        const char* name;
        OutputMode mode;
        std::vector<AudioTrack> tracks;
        std::vector<std::string> models;
        std::string codec;
        bool filtered;
    } cases[] = {
        {"no tracks", OutputMode::Video{}, {}, {}, "aac", false},
        {"one plain track", OutputMode::Video{}, {{{}, 0}}, {}, "aac", false},
        {"one plain track, Opus layout only", OutputMode::Video{}, {{{}, 0}}, {}, "libopus", false},
        {"one louder track", OutputMode::Video{}, {{louder, 1}}, {}, "aac", true},
        {"two plain tracks are mixed", OutputMode::Video{}, {{{}, 0}, {{}, 1}}, {}, "aac", true},
        {"audio only, louder", OutputMode::AudioOnly{}, {{louder, 0}}, {}, "libmp3lame", true},
        {"denoise with its model", OutputMode::Video{}, {{denoised, 0}}, {"/m.rnnn"}, "aac", true},
        {"denoise without a model", OutputMode::Video{}, {{denoised, 0}}, {}, "aac", false},
        {"GIF carries no audio", OutputMode::Gif{}, {{louder, 0}, {{}, 1}}, {}, "aac", false},
        {"WebP carries no audio", OutputMode::WebP{}, {{louder, 0}}, {}, "aac", false},
    };
    for (const auto& c : cases) {
        CommandSpec spec;
        spec.mode = c.mode;
        spec.tracks = c.tracks;
        spec.denoise_models = c.models;
        spec.audio_codec = c.codec;
        EXPECT_EQ(ffmpeg::audio_is_filtered(spec), c.filtered) << c.name;
    }
}

TEST(FilterValue, EscapesBothLevels) {
    struct Case {
        std::string value, expected;
    } cases[] = {
        {"", "\\'\\'"},
        {"'", "\\\\\\'"},
        {"C:/Fonts/a.ttf", "\\'C:/Fonts/a.ttf\\'"},
        {"Hello, world", "\\'Hello\\, world\\'"},
        {"it's 5:30", "it\\\\\\'s 5\\\\:30"},
        {"a;b[c]d\\e", "\\'a\\;b\\[c\\]d\\\\e\\'"},
        // Blanks at the ends of an unquoted value are escaped at both levels, or ffmpeg drops them.
        {" it's ", "\\\\ it\\\\\\'s\\\\\\ "},
        {"'\t", "\\\\\\'\\\\\\\t"},
        {"\n a'b c\r", "\\\\\n\\\\ a\\\\\\'b c\\\\\\\r"},
    };
    for (const auto& c : cases) EXPECT_EQ(ffmpeg::filter_value(c.value), c.expected) << c.value;
}

}  // namespace
