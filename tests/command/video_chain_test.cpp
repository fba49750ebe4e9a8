// The video filter chain, text filters, filter text numbers and the filter
// names an export needs.
#include "command_testing.hpp"
#include <cmath>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "engine/ffmpeg/command.hpp"
#include "engine/ffmpeg/filter_text.hpp"
#include "engine/ffmpeg/video_chain.hpp"
#include "engine/preflight/invocation.hpp"

namespace {

using command_testing::track_settings;

using ffmpeg::TextAlign;
using ffmpeg::TextDraw;
using Names = std::vector<std::string>;

// Builds a text drawing with a fixed place: x 100, width 300.5, y 50.25, size 24. The strings
// expected further down follow from these numbers: left starts at 100, centre adds half the free
// width, right ends at 100 + 300.5 = 400.5. The font path holds a colon and a space, so each
// filter made from it also puts path quoting to the test.
TextDraw line(std::string text, TextAlign align = TextAlign::Left) {
    TextDraw::Text t;
    t.text = std::move(text);
    t.font_path = "C:/Fonts/a b.ttf";
    t.x = 100.0f;
    t.w = 300.5f;
    t.y = 50.25f;
    t.size = 24;
    t.align = align;
    // The braces wrap the Text into the variant `item`, which the tests below open again with
    // std::get to change a colour or border.
    return {t};
}

TEST(VideoChain, PlainVideoNeedsNoFilter) {
    CommandSpec spec;
    EXPECT_EQ(ffmpeg::build_video_filter_chain(spec), "");
    EXPECT_FALSE(ffmpeg::video_is_filtered(spec));
}

TEST(VideoChain, CropComesBeforeToneMappingAndScaleAfterIt) {
    CommandSpec spec;
    // The rectangle prints as width:height:x:y and the size as width:height, so a mix-up of size
    // and position would show in the string.
    spec.transform = framing::FrameTransform{framing::PixelRect{640, 360, 10, 20}, framing::PixelSize{1280, 720}};
    spec.tonemap = true;
    spec.texts = {line("x")};
    const std::string chain = ffmpeg::build_video_filter_chain(spec);
    // Only the start of the chain is compared, up to `drawtext=`. The tone mapping steps go to
    // linear float RGB, which the tonemap filter works on, and return to yuv420p before the scaler
    // and the text see the picture.
    EXPECT_THAT(chain, testing::StartsWith(
                           "crop=640:360:10:20,zscale=t=linear:npl=100,format=gbrpf32le,zscale=p=bt709,"
                           "tonemap=tonemap=hable:desat=0,zscale=t=bt709:m=bt709:r=tv,format=yuv420p,"
                           "scale=1280:720:flags=lanczos,drawtext="));
    EXPECT_TRUE(ffmpeg::video_is_filtered(spec));
}

TEST(VideoChain, GifWrapsTheChainIntoThePaletteGraph) {
    // Colours are held between 4 and 256, as the rows with 2 and 300 show. A stats mode outside
    // the known ones is left out of palettegen, like "full". The "single" row makes a palette for
    // each frame, so paletteuse gets new=1 there in place of diff_mode.
    struct Case {
        std::uint32_t max_colors;
        std::string stats_mode;
        std::string dither;
        std::string tail;
    } cases[] = {
        {2, "single", "bayer", "palettegen=max_colors=4:stats_mode=single[pal];[pguse][pal]paletteuse=dither=bayer:new=1"},
        {300, "full", "none", "palettegen=max_colors=256[pal];[pguse][pal]paletteuse=dither=none:diff_mode=rectangle"},
        {64, "diff", "sierra2_4a",
         "palettegen=max_colors=64:stats_mode=diff[pal];[pguse][pal]paletteuse=dither=sierra2_4a:diff_mode=rectangle"},
        {128, "unknown", "floyd_steinberg",
         "palettegen=max_colors=128[pal];[pguse][pal]paletteuse=dither=floyd_steinberg:diff_mode=rectangle"},
    };
    for (const Case& c : cases) {
        CommandSpec spec;
        spec.mode = OutputMode::Gif{.max_colors = c.max_colors, .dither = c.dither, .stats_mode = c.stats_mode, .fps = 12};
        // The split feeds one copy to palettegen and keeps the other for paletteuse, which needs
        // both the finished palette and the pictures. The frame rate comes before the split so
        // that both copies hold the same frames.
        EXPECT_EQ(ffmpeg::build_video_filter_chain(spec), "fps=12,split[pgsrc][pguse];[pgsrc]" + c.tail);
    }
}

TEST(VideoChain, WebPGetsTheRateButNoPalette) {
    CommandSpec spec;
    spec.mode = OutputMode::WebP{.fps = 29.97};
    // Without a crop rectangle only the scale is written. It follows the rate, so frames that fps
    // drops are never scaled.
    spec.transform = framing::FrameTransform{std::nullopt, framing::PixelSize{320, 180}};
    EXPECT_EQ(ffmpeg::build_video_filter_chain(spec), "fps=29.97,scale=320:180:flags=lanczos");
}

TEST(VideoChain, AudioOnlyIsNeverFiltered) {
    CommandSpec spec;
    spec.mode = OutputMode::AudioOnly{};
    // A crop alone makes a video filtered, and the copy below proves it: only its mode differs, so
    // the mode must be what turns the answer to false here.
    spec.transform = framing::FrameTransform{framing::PixelRect{2, 2, 0, 0}, std::nullopt};
    EXPECT_FALSE(ffmpeg::video_is_filtered(spec));
    CommandSpec video = spec;
    video.mode = OutputMode::Video{};
    EXPECT_TRUE(ffmpeg::video_is_filtered(video));
}

TEST(TextFilters, EachItemBecomesOneFilter) {
    TextDraw coloured = line("Hello, world");
    auto& t = std::get<TextDraw::Text>(coloured.item);
    // Each channel takes two hex digits, so 8 becomes 08 and the colour FF0800. Without the
    // leading zero the digits would shift.
    t.rgb = {255, 8, 0};
    TextDraw outlined = line("x", TextAlign::Right);
    std::get<TextDraw::Text>(outlined.item).border = 3;
    const auto filters = ffmpeg::text_filters(
        {TextDraw{TextDraw::Box{-4, 7, 200, 30}}, coloured, line("x", TextAlign::Centre), outlined});
    // The filters keep the order of the items, so the box is painted before the texts. `tw` is the
    // text width that drawtext works out itself, which is why centre and right stay formulas. The
    // comma in the text is escaped because a bare one would end the filter.
    EXPECT_EQ(filters, (Names{
                           "drawbox=x=-4:y=7:w=200:h=30:color=black@0.55:t=fill",
                           "drawtext=fontfile=\\'C:/Fonts/a b.ttf\\':expansion=none:text=\\'Hello\\, world\\':"
                           "fontsize=24:fontcolor=0xFF0800:x=100:y=50.2-ascent",
                           "drawtext=fontfile=\\'C:/Fonts/a b.ttf\\':expansion=none:text=\\'x\\':"
                           "fontsize=24:fontcolor=0xFFFFFF:x=100+(300.5-tw)/2:y=50.2-ascent",
                           "drawtext=fontfile=\\'C:/Fonts/a b.ttf\\':expansion=none:text=\\'x\\':"
                           "fontsize=24:fontcolor=0xFFFFFF:x=400.5-tw:y=50.2-ascent:borderw=3:bordercolor=black",
                       }));
}

TEST(TextFilters, AnyLineReadsBackUnchanged) {
    // The samples hold the characters that filter graph syntax gives a meaning: quotes,
    // backslashes, brackets, separators and percent signs, besides empty text and spaces at the
    // ends or doubled.
    const std::string texts[] = {"", "'", "it's 5:30", "a\\", "\\'\\", "[a];[b],c:d=e", "100% %{pts}", "x  y ", " lead"};
    for (const std::string& text : texts) {
        const auto filters = ffmpeg::text_filters({line(text)});
        // The labels and the trailing null filter put the text in the middle of a graph. An
        // unescaped comma, semicolon or bracket would then change the count of filters from two or
        // spoil the parse.
        const auto graph = preflight::parse_graph("[in]" + filters[0] + ",null[out]");
        ASSERT_EQ(graph.size(), 2u) << text;
        ASSERT_EQ(graph[0].name, "drawtext");
        // Argument 2 is the text because fontfile and expansion are written before it.
        EXPECT_EQ(graph[0].args[2].first, "text");
        EXPECT_EQ(graph[0].args[2].second, text);
        EXPECT_EQ(graph[0].args[0].second, "C:/Fonts/a b.ttf");
    }
}

TEST(FilterNumbers, PixelsHaveOneDecimalAtMost) {
    // 12.25 is an exact tie in binary and goes to the even digit, 12.2, while 0.05f lies slightly
    // above the tie and gives 0.1. A trailing .0 is dropped, so -12.96 ends as -13, and -0.04 must
    // not leave a minus sign before the zero.
    struct Case {
        float value;
        const char* text;
    } cases[] = {{12.0f, "12"}, {12.25f, "12.2"}, {7.5f, "7.5"}, {-0.04f, "0"}, {-3.0f, "-3"},
                 {0.05f, "0.1"}, {1e6f, "1000000"}, {-12.96f, "-13"}};
    for (const Case& c : cases) EXPECT_EQ(ffmpeg::pixel_text(c.value), c.text) << c.value;
}

TEST(FilterNumbers, RatesAreHeldAndTrimmed) {
    // Rates are held between 0.1 and 240, with NaN going to the lower end, and then rounded to two
    // decimals. Trailing zeros go last: 10.004 becomes 10.00 and then 10.
    struct Case {
        double value;
        const char* text;
    } cases[] = {{30, "30"}, {29.97, "29.97"}, {12.5, "12.5"}, {1000, "240"}, {0, "0.1"},
                 {23.976, "23.98"}, {0.05, "0.1"}, {-5, "0.1"}, {std::nan(""), "0.1"}, {10.004, "10"}};
    for (const Case& c : cases) EXPECT_EQ(ffmpeg::animation_rate_text(c.value), c.text) << c.value;
}

TEST(FilterNumbers, DecodeRatesReadBackWithoutExponent) {
    struct Case {
        double value;
        const char* text;
    };
    // Unlike the animation rates, these are neither held to a range nor rounded to two decimals.
    // 30000/1001 keeps the digits needed to read the same double back, and very small or large
    // values are written out in full.
    const Case cases[] = {
        {25.0, "25"}, {30000.0 / 1001.0, "29.97002997002997"}, {0.5, "0.5"}, {1e-7, "0.0000001"},
        {1e21, "1000000000000000000000"},
    };
    for (const Case& c : cases) EXPECT_EQ(ffmpeg::frame_rate_text(c.value), c.text) << c.value;
}

TEST(FiltersInUse, NamesEveryFilterOnceInOrderOfUse) {
    CommandSpec gif;
    gif.mode = OutputMode::Gif{};
    gif.texts = {line("a"), line("b")};
    gif.tracks = {AudioTrack{track_settings(2.0f), 0}};  // GIF carries no audio

    CommandSpec mix;
    mix.tracks = {AudioTrack{{}, 0}, AudioTrack{{}, 1}};

    // The second track both enters the mix and drives the compressor, hence the asplit in the
    // expected list.
    CommandSpec ducked = mix;
    ducked.sidechain = Sidechain{.target = 0, .trigger = 1};
    ducked.audio_codec = "libopus";
    ducked.tonemap = true;

    // A track that would duck itself gets no compressor, so the list equals that of the plain mix.
    CommandSpec self_ducked = mix;
    self_ducked.sidechain = Sidechain{.target = 1, .trigger = 1};

    // The crop must not show up in the list, as there is no picture to crop. One track needs no
    // amix either.
    CommandSpec audio_only;
    audio_only.mode = OutputMode::AudioOnly{};
    audio_only.transform = framing::FrameTransform{framing::PixelRect{2, 2, 0, 0}, std::nullopt};
    audio_only.tracks = {AudioTrack{track_settings(0.5f, LevelMode::SpeechNorm), 0}};

    CommandSpec silent_opus;
    silent_opus.audio_codec = "libopus";

    EXPECT_EQ(ffmpeg::filters_in_use(gif), (Names{"fps", "split", "palettegen", "paletteuse", "drawtext"}));
    EXPECT_EQ(ffmpeg::filters_in_use(mix), (Names{"anull", "amix"}));
    // Tone mapping uses zscale three times and format twice in the chain, yet each is listed once.
    EXPECT_EQ(ffmpeg::filters_in_use(ducked),
              (Names{"zscale", "tonemap", "format", "anull", "amix", "asplit", "sidechaincompress", "aformat"}));
    EXPECT_EQ(ffmpeg::filters_in_use(self_ducked), (Names{"anull", "amix"}));
    EXPECT_EQ(ffmpeg::filters_in_use(audio_only), (Names{"volume", "speechnorm"}));
    // The codec alone asks for nothing while there are no tracks.
    EXPECT_EQ(ffmpeg::filters_in_use(silent_opus), Names{});
}

}  // namespace
