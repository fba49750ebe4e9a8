// The generated command text: its pieces, rate control, audio mapping and
// mix graph, the one-line form, presets, and paths a command cannot carry.
#include "command_testing.hpp"
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "engine/ffmpeg/command.hpp"
#include "engine/preflight/tokenize.hpp"
#include "engine/ffmpeg/files.hpp"

namespace {

using command_testing::track_settings;

using testing::HasSubstr;
using testing::Not;
using Lines = std::vector<std::string>;

// The pieces of a command, one per line of its text form.
Lines pieces(const std::string& command) {
    Lines out;
    std::size_t at = 0;
    // "at" is the start of the current piece and moves past the joint after each hit. The text
    // behind the last joint is added after the loop, so a command without a joint comes back as
    // one piece.
    for (std::size_t hit; (hit = command.find(ffmpeg::command_joint, at)) != std::string::npos;
         at = hit + ffmpeg::command_joint.size())
        out.push_back(command.substr(at, hit - at));
    out.push_back(command.substr(at));
    return out;
}

Lines pieces(const CommandSpec& spec) { return pieces(ffmpeg::generate_command(spec)); }

bool has(const Lines& lines, const std::string& piece) {
    return std::find(lines.begin(), lines.end(), piece) != lines.end();
}

// A ten-second clip, 5 to 15, with source audio track 0 and default track settings. The tests
// change single fields; what is not set here, such as the codecs, comes from the defaults of
// CommandSpec.
CommandSpec basic() {
    CommandSpec spec;
    spec.input = "C:\\in\\clip.mp4";
    spec.output = "C:\\out\\clip_a.mp4";
    spec.start = 5;
    spec.end = 15;
    spec.preset = "medium";
    spec.tracks = {AudioTrack{{}, 0}};
    return spec;
}

TEST(CommandText, OneTrackVideoExportInFull) {
    CommandSpec spec = basic();
    spec.faststart = true;
    // Pins the order of the pieces, which other tests rely on as fixed indexes: 2 is -ss, 3 the
    // input, 4 the length. -ss stands before -i, where ffmpeg seeks in the input, and -t is 15 - 5
    // = 10 s.
    EXPECT_EQ(ffmpeg::generate_command(spec),
              "ffmpeg \\\n  -y \\\n  -ss 00:00:05.000 \\\n  -i \"C:\\in\\clip.mp4\" \\\n  -t 00:00:10.000 \\\n"
              "  -map 0:V:0 \\\n  -map 0:a:0 \\\n  -fps_mode vfr \\\n  -enc_time_base:v -1 \\\n  -c:v libx264 \\\n  -crf 23 \\\n  -preset medium \\\n"
              "  -c:a aac \\\n  -b:a 192k \\\n  -movflags +faststart \\\n  \"C:\\out\\clip_a.mp4\"");
}

// An OUT before IN gives length 0 and not a negative time. A negative IN is written as 0, yet the
// length is 3 - (-2) = 5 s. 3661.5 s splits into 1 h, 1 min and 1.5 s.
TEST(CommandText, TimesOfTheClip) {
    struct Case {
        double start, end;
        const char* ss;
        const char* t;
    } cases[] = {
        {5, 15, "-ss 00:00:05.000", "-t 00:00:10.000"},
        {15, 5, "-ss 00:00:15.000", "-t 00:00:00.000"},
        {-2, 3, "-ss 00:00:00.000", "-t 00:00:05.000"},  // the length still counts from the raw IN
        {3661.5, 3662.25, "-ss 01:01:01.500", "-t 00:00:00.750"},
    };
    for (const Case& c : cases) {
        CommandSpec spec = basic();
        spec.start = c.start;
        spec.end = c.end;
        const Lines p = pieces(spec);
        EXPECT_EQ(p[2], c.ss);
        EXPECT_EQ(p[4], c.t);
    }
}

TEST(CommandText, OnlyGifLimitsTheInputToo) {
    CommandSpec gif = basic();
    gif.mode = OutputMode::Gif{};
    const Lines p = pieces(gif);
    // The limit stands at index 3, before the input at 4, and again at 5 after it. Before -i it
    // makes ffmpeg stop reading the input; after it, it limits the output.
    EXPECT_EQ(p[3], "-t 00:00:10.000");
    EXPECT_EQ(p[5], "-t 00:00:10.000");
    EXPECT_EQ(std::count(p.begin(), p.end(), "-t 00:00:10.000"), 2);
    const Lines video = pieces(basic());
    EXPECT_EQ(std::count(video.begin(), video.end(), "-t 00:00:10.000"), 1);
}

TEST(CommandText, AudioOnlyHasNoVideoPieces) {
    CommandSpec spec = basic();
    spec.mode = OutputMode::AudioOnly{};
    spec.audio_codec = "libmp3lame";
    // A frame transform is set to show that it leaves no trace in an audio-only command.
    spec.transform = framing::FrameTransform{framing::PixelRect{2, 2, 0, 0}, std::nullopt};
    EXPECT_EQ(pieces(spec), (Lines{"ffmpeg", "-y", "-ss 00:00:05.000", "-i \"C:\\in\\clip.mp4\"", "-t 00:00:10.000",
                                   "-map 0:a:0", "-vn", "-c:a libmp3lame", "-b:a 192k", "\"C:\\out\\clip_a.mp4\""}));
}

TEST(CommandText, StreamCopyWritesOnlyTheCopy) {
    CommandSpec spec = basic();
    spec.video_codec = "copy";
    spec.audio_codec = "copy";
    // Set on purpose: a copied stream has no encoder to take a pixel format, so the value must be
    // dropped.
    spec.pix_fmt = "nv12";
    const Lines p = pieces(spec);
    EXPECT_TRUE(has(p, "-c:v copy"));
    EXPECT_TRUE(has(p, "-c:a copy"));
    for (const std::string& piece : p) {
        EXPECT_THAT(piece, Not(HasSubstr("pix_fmt")));
        EXPECT_THAT(piece, Not(HasSubstr("-crf")));
        EXPECT_THAT(piece, Not(HasSubstr("-b:a")));
    }
}

TEST(CommandText, HardwareEncodersGetTheirPixelFormatAndQuality) {
    CommandSpec spec = basic();
    spec.video_codec = "h264_amf";
    spec.pix_fmt = "nv12";
    spec.preset = "balanced";
    // Above 51, the highest H.264 QP, so the values in the expected text are capped.
    spec.quality = 70;
    const Lines p = pieces(spec);
    auto at = std::find(p.begin(), p.end(), "-c:v h264_amf");
    ASSERT_NE(at, p.end());
    // The four pieces must follow one another in this order. For this encoder the preset is
    // written as -quality and not as -preset.
    EXPECT_EQ(Lines(at, at + 4),
              (Lines{"-c:v h264_amf", "-pix_fmt nv12", "-rc cqp -qp_i 51 -qp_p 51 -qp_b 51", "-quality balanced"}));
}

TEST(CommandText, TwoPassX264) {
    CommandSpec spec = basic();
    spec.video_kbps = 2500;
    // The first pass gathers video statistics, so it maps no audio, carries -an and writes to the
    // null device. With a bit rate set, no -crf appears.
    spec.pass = 1;
    const Lines first = pieces(spec);
    EXPECT_EQ(first, (Lines{"ffmpeg", "-y", "-ss 00:00:05.000", "-i \"C:\\in\\clip.mp4\"", "-t 00:00:10.000",
                            "-map 0:V:0", "-fps_mode vfr", "-enc_time_base:v -1", "-c:v libx264", "-b:v 2500k", "-pass 1",
                            "-passlogfile \"" + ffmpeg::passlog_prefix(spec.output) + "\"", "-preset medium", "-an",
                            "-f null NUL"}));
    spec.pass = 2;
    const Lines second = pieces(spec);
    // Skips the five pieces up to the length, which are the same in both passes. The log prefix
    // must match the first pass, or ffmpeg would not find its statistics.
    EXPECT_EQ(Lines(second.begin() + 5, second.end()),
              (Lines{"-map 0:V:0", "-map 0:a:0", "-fps_mode vfr", "-enc_time_base:v -1", "-c:v libx264", "-b:v 2500k", "-pass 2",
                     "-passlogfile \"" + ffmpeg::passlog_prefix(spec.output) + "\"", "-preset medium", "-c:a aac",
                     "-b:a 192k", "\"C:\\out\\clip_a.mp4\""}));
}

TEST(CommandText, BothPassesRateOptionFollowsTheFfmpegVersion) {
    for (std::uint8_t pass : {1, 2}) {
        CommandSpec spec = basic();
        spec.video_kbps = 900;
        spec.pass = pass;
        // Selects the older -vsync spelling in place of -fps_mode; the two must not appear
        // together.
        spec.vsync_option = true;
        const Lines p = pieces(spec);
        // The cast makes a failure show 1 or 2, since a std::uint8_t prints as a character.
        EXPECT_TRUE(has(p, "-vsync vfr")) << int(pass);
        EXPECT_FALSE(has(p, "-fps_mode vfr")) << int(pass);
    }
}

TEST(CommandText, StreamCopyHasNoRateModeAndCopiedAudioStartsAtIn) {
    CommandSpec spec = basic();
    spec.video_codec = "copy";
    spec.audio_codec = "copy";
    const Lines p = pieces(spec);
    EXPECT_FALSE(has(p, "-fps_mode vfr"));
    EXPECT_FALSE(has(p, "-enc_time_base:v -1"));
    // The last piece, the output path, is left out. -copypriorss:a 0 tells ffmpeg not to copy
    // audio packets from before the start.
    EXPECT_EQ(Lines(p.end() - 4, p.end() - 1), (Lines{"-c:v copy", "-c:a copy", "-copypriorss:a 0"}));
}

TEST(CommandText, StreamCopyKeepsItsPacketsUpToOut) {
    CommandSpec spec = basic();
    spec.video_codec = "copy";
    // Packets are numbered from 0, so dropping those with n >= 38 keeps 0 to 37, which is 38
    // packets.
    spec.copy_packets = 38;
    const Lines p = pieces(spec);
    const auto copy = std::find(p.begin(), p.end(), "-c:v copy");
    ASSERT_NE(copy, p.end());
    // The backslash keeps the comma inside the gte expression; bare, it would end this filter and
    // start the next one in the list.
    EXPECT_EQ(*std::next(copy), "-bsf:v \"noise=drop=gte(n\\,38)\"");
    // The filter's argument reaches ffmpeg as one argument, its comma escaped.
    const auto args = runner::tokenize(ffmpeg::generate_command(spec));
    EXPECT_NE(std::find(args.begin(), args.end(), "noise=drop=gte(n\\,38)"), args.end());
    // Zero is a real count that drops each video packet; it is not the same as an unset count.
    spec.copy_packets = 0;
    EXPECT_TRUE(has(pieces(spec), "-bsf:v \"noise=drop=gte(n\\,0)\""));
    // Nothing to drop, or an encode: no filter.
    spec.copy_packets.reset();
    EXPECT_THAT(ffmpeg::generate_command(spec), Not(HasSubstr("-bsf")));
    spec.copy_packets = 38;
    spec.video_codec = "libx264";
    EXPECT_THAT(ffmpeg::generate_command(spec), Not(HasSubstr("-bsf")));
}

TEST(CommandText, TwoPassX265EscapesTheStatsPath) {
    CommandSpec spec = basic();
    spec.video_codec = "libx265";
    spec.video_kbps = 800;
    // x265 takes its options as a list split at colons, so the colon in the path is escaped with a
    // backslash, and so is the apostrophe. it's.mkv gives the log name it's_passlog.log. The pass
    // number goes into the same list in place of -pass; spec.pass keeps its default here, which is
    // written as pass 2.
    spec.output = "/o:ut/it's.mkv";
    spec.preset = "";
    const Lines p = pieces(spec);
    EXPECT_TRUE(has(p, "-x265-params \"pass=2:stats=/o\\:ut/it\\'s_passlog.log\"")) << ffmpeg::generate_command(spec);
    EXPECT_FALSE(has(p, "-pass 2"));
    EXPECT_THAT(ffmpeg::generate_command(spec), Not(HasSubstr("-preset")));
}

TEST(CommandText, UntickedTracksMeanNoAudio) {
    // libopus is tried as well because it brings an audio filter of its own when there is a track,
    // as the next test shows.
    for (const char* codec : {"aac", "libopus"}) {
        CommandSpec spec = basic();
        spec.tracks.clear();
        spec.audio_codec = codec;
        const Lines p = pieces(spec);
        EXPECT_TRUE(has(p, "-map 0:V:0"));
        EXPECT_TRUE(has(p, "-an"));
        for (const std::string& piece : p) {
            EXPECT_THAT(piece, Not(HasSubstr("-af")));
            EXPECT_THAT(piece, Not(HasSubstr("-c:a")));
        }
    }
}

TEST(CommandText, OneTrackChainAndOpusLayout) {
    CommandSpec spec = basic();
    spec.tracks = {AudioTrack{track_settings(1.0f, LevelMode::Loudnorm), 2}};
    // Indexed by source track and not by place in spec.tracks: track 2 gets 22050. The rate is set
    // again after loudnorm because that filter can put out 192 kHz.
    spec.sample_rates = {48000, std::nullopt, 22050};
    spec.audio_codec = "libopus";
    const Lines p = pieces(spec);
    EXPECT_TRUE(has(p, "-map 0:a:2"));
    EXPECT_TRUE(has(p, "-af \"loudnorm,aformat=sample_rates=22050,"
                       "aformat=channel_layouts=mono|stereo|3.0|quad|5.0|5.1|6.1|7.1:sample_fmts=flt\""));
}

// Returns the graph without its option and quotes: the option, the blank and the opening quote are
// 17 characters, and the closing quote makes 18. Empty when the command has no graph.
std::string graph_of(const CommandSpec& spec) {
    for (const std::string& piece : pieces(spec))
        if (piece.rfind("-filter_complex \"", 0) == 0) return piece.substr(17, piece.size() - 18);
    return "";
}

TEST(MixGraph, TracksMixedWithOrWithoutDucking) {
    const TrackSettings loud = track_settings(0.5f);
    struct Case {
        std::vector<AudioTrack> tracks;
        std::optional<Sidechain> sidechain;
        std::string codec;
        std::string graph;
    } cases[] = {
        {{{{}, 0}, {{}, 1}}, std::nullopt, "aac", "[0:a:0]anull[a0];[0:a:1]anull[a1];[a0][a1]amix=inputs=2:normalize=0[aout]"},
        // Target 2 ducked by trigger 0; the trigger feeds the mix too.
        {{{loud, 0}, {{}, 1}, {{}, 2}},
         Sidechain{.target = 2, .trigger = 0, .threshold = 0.125f, .ratio = 4.0f, .attack = 5.0f, .release = 100.0f},
         "aac",
         "[0:a:0]volume=0.500,asplit=2[sc][a0];[0:a:1]anull[a1];[0:a:2]anull[a2_pre];"
         "[a2_pre][sc]sidechaincompress=threshold=0.1250:ratio=4.00:attack=5.0:release=100.0[a2];"
         "[a0][a1][a2]amix=inputs=3:normalize=0[aout]"},
        {{{{}, 1}, {loud, 0}},
         Sidechain{.target = 1, .trigger = 0, .threshold = 0.0625f, .ratio = 2.125f, .attack = 0.25f, .release = 0.75f},
         "libopus",
         "[0:a:1]anull[a0_pre];[0:a:0]volume=0.500,asplit=2[sc][a1];"
         "[a0_pre][sc]sidechaincompress=threshold=0.0625:ratio=2.12:attack=0.2:release=0.8[a0];"
         "[a0][a1]amix=inputs=2:normalize=0,aformat=channel_layouts=mono|stereo|3.0|quad|5.0|5.1|6.1|7.1:"
         "sample_fmts=flt[aout]"},
        // Target equal to trigger, and a trigger that is not exported: no ducking.
        {{{{}, 0}, {{}, 1}}, Sidechain{.target = 1, .trigger = 1}, "aac",
         "[0:a:0]anull[a0];[0:a:1]anull[a1];[a0][a1]amix=inputs=2:normalize=0[aout]"},
        {{{{}, 0}, {{}, 1}}, Sidechain{.target = 1, .trigger = 3}, "aac",
         "[0:a:0]anull[a0];[0:a:1]anull[a1];[a0][a1]amix=inputs=2:normalize=0[aout]"},
    };
    for (const Case& c : cases) {
        CommandSpec spec = basic();
        spec.tracks = c.tracks;
        spec.sidechain = c.sidechain;
        spec.audio_codec = c.codec;
        EXPECT_EQ(graph_of(spec), c.graph);
        const Lines p = pieces(spec);
        auto at = std::find(p.begin(), p.end(), "-map 0:V:0");
        ASSERT_NE(at, p.end());
        // Pins the order: the graph, the video map, then the map of the mixed audio.
        EXPECT_THAT(*(at - 1), testing::StartsWith("-filter_complex"));
        EXPECT_EQ(*(at + 1), "-map \"[aout]\"");
    }
}

// When the layouts of the mixed tracks are known, each track is converted to the one with the most
// channels: mono and stereo give stereo, mono and 7.1 give 7.1. Layouts of tracks outside the mix
// do not count, so the unknown one at index 2 does no harm here.
TEST(MixGraph, EveryTrackTakesTheWidestLayoutBeforeMixing) {
    const TrackSettings levelled = track_settings(1.0f, LevelMode::Loudnorm);
    struct Case {
        std::vector<AudioTrack> tracks;
        std::string graph;
    } cases[] = {
        // Mono first must not make the mix mono.
        {{{{}, 0}, {{}, 1}},
         "[0:a:0]aformat=channel_layouts=stereo[a0];[0:a:1]aformat=channel_layouts=stereo[a1];"
         "[a0][a1]amix=inputs=2:normalize=0[aout]"},
        {{{{}, 1}, {{}, 0}},
         "[0:a:1]aformat=channel_layouts=stereo[a0];[0:a:0]aformat=channel_layouts=stereo[a1];"
         "[a0][a1]amix=inputs=2:normalize=0[aout]"},
        // A levelled track resamples straight into the mix's layout.
        {{{levelled, 0}, {{}, 3}},
         "[0:a:0]loudnorm,aformat=sample_rates=48000:channel_layouts=7.1[a0];[0:a:3]aformat=channel_layouts=7.1[a1];"
         "[a0][a1]amix=inputs=2:normalize=0[aout]"},
    };
    for (const Case& c : cases) {
        CommandSpec spec = basic();
        spec.tracks = c.tracks;
        // Both lists go by source track, so the row with tracks 0 and 3 reads the rate 48000 at
        // index 0 and the layout 7.1 at index 3.
        spec.sample_rates = {48000, 44100, 48000, 48000};
        spec.channel_layouts = {"mono", "stereo", "unknown", "7.1"};
        EXPECT_EQ(graph_of(spec), c.graph);
        EXPECT_THAT(ffmpeg::filters_in_use(spec), testing::Contains("aformat"));
    }
    // A track of unknown layout may be the widest: nothing is converted.
    CommandSpec unknown = basic();
    // Track 0 is known to be mono but still passes through anull, because track 2 is unknown.
    unknown.tracks = {AudioTrack{{}, 2}, AudioTrack{{}, 0}};
    unknown.channel_layouts = {"mono", "stereo", "unknown", "7.1"};
    EXPECT_EQ(graph_of(unknown), "[0:a:2]anull[a0];[0:a:0]anull[a1];[a0][a1]amix=inputs=2:normalize=0[aout]");
}

TEST(CommandText, OneLevelledTrackKeepsItsOwnLayout) {
    CommandSpec spec = basic();
    spec.tracks = {AudioTrack{track_settings(1.0f, LevelMode::Loudnorm), 1}};
    spec.sample_rates = {48000, 44100};
    spec.channel_layouts = {"mono", "5.1(side)"};
    // Rate and layout share one aformat, and both are those of source track 1. Without a mix there
    // is no wider layout to match.
    EXPECT_TRUE(has(pieces(spec), "-af \"loudnorm,aformat=sample_rates=44100:channel_layouts=5.1(side)\""));
}

TEST(MixGraph, AudioOnlyMixHasNoVideoMap) {
    CommandSpec spec = basic();
    spec.mode = OutputMode::AudioOnly{};
    spec.tracks = {AudioTrack{{}, 0}, AudioTrack{{}, 1}};
    const Lines p = pieces(spec);
    EXPECT_FALSE(has(p, "-map 0:V:0"));
    EXPECT_TRUE(has(p, "-map \"[aout]\""));
}

// Values out of range are capped: quality 150 to 100, effort 9 to 6. The loop numbers differ by
// format: playing once is -loop 1 for WebP and -loop -1 for GIF, while 0 repeats without end in
// both. basic() has an audio track, and still -an is written and nothing is mapped.
TEST(CommandText, AnimationsCarryNoAudio) {
    struct Case {
        OutputMode mode;
        Lines tail;
    } cases[] = {
        {OutputMode::WebP{.lossless = true, .quality = 150, .effort = 9, .loop = false},
         {"-an", "-c:v libwebp", "-lossless 1", "-qscale:v 100", "-compression_level 6", "-loop 1"}},
        {OutputMode::WebP{.lossless = false, .quality = 40, .effort = 3, .loop = true},
         {"-an", "-c:v libwebp", "-lossless 0", "-qscale:v 40", "-compression_level 3", "-loop 0"}},
        {OutputMode::Gif{.loop = false}, {"-an", "-c:v gif", "-loop -1"}},
        {OutputMode::Gif{.loop = true}, {"-an", "-c:v gif", "-loop 0"}},
    };
    for (const Case& c : cases) {
        CommandSpec spec = basic();
        spec.mode = c.mode;
        const Lines p = pieces(spec);
        // Guards the iterator arithmetic below, which counts back from the output path at the end.
        ASSERT_GT(p.size(), c.tail.size() + 1);
        EXPECT_EQ(Lines(p.end() - 1 - c.tail.size(), p.end() - 1), c.tail);
        for (const std::string& piece : p) EXPECT_THAT(piece, Not(HasSubstr("-map")));
    }
}

// A joint is a backslash, optional blanks, a line break and an indent, and it becomes one space.
// The blank before the backslash stays, so ffmpeg and -y end up two spaces apart. A backslash does
// not escape a quote: in "x\"y the second quote closes the quoted part, so the joint after it is
// collapsed.
TEST(OneLineForm, JointsBecomeOneSpace) {
    struct Case {
        std::string command;
        std::string flat;
    } cases[] = {
        {"ffmpeg \\\n  -y", "ffmpeg  -y"},
        {"ffmpeg \\\r\n  -y \\\r\n  \"o\"", "ffmpeg  -y  \"o\""},
        {"ffmpeg \\\n-y", "ffmpeg \\\n-y"},  // no indent: not a joint
        {"a\\\n  b", "a b"},
        {"", ""},
        // Blanks left after the backslash still make a joint.
        {"ffmpeg \\ \t\n  -y", "ffmpeg  -y"},
        // Inside quotes the same characters are part of the argument.
        {"-vf \"a \\\n  b\" \\\n  o", "-vf \"a \\\n  b\"  o"},
        {"-i \"x\\\"y \\\n  z", "-i \"x\\\"y  z"},
        // A lone backslash argument before a joint: collapsed, it would join
        // the next line break into a continuation of its own.
        {"a \\\\\r\n  \n  b", "a \\\\\r\n  \n  b"},
        {"a \\ \\\n  \n b", "a \\ \\\n  \n b"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ffmpeg::flatten_command(c.command), c.flat) << c.command;
        // Flattening must not change the arguments; this rule is behind the rows where a joint is
        // left alone.
        EXPECT_EQ(runner::tokenize(ffmpeg::flatten_command(c.command)), runner::tokenize(c.command)) << c.command;
    }
    EXPECT_EQ(ffmpeg::flatten_command(ffmpeg::generate_command(basic())),
              "ffmpeg  -y  -ss 00:00:05.000  -i \"C:\\in\\clip.mp4\"  -t 00:00:10.000  -map 0:V:0  -map 0:a:0  "
              "-fps_mode vfr  -enc_time_base:v -1  -c:v libx264  -crf 23  -preset medium  -c:a aac  -b:a 192k  \"C:\\out\\clip_a.mp4\"");
}

// The command text wraps paths in double quotes, and a backslash does not escape a quote there, so
// a quote inside a path would end it early. The rows cover source, output, font and noise model
// paths.
TEST(CommandPaths, DoubleQuotesAreRefused) {
    ffmpeg::TextDraw::Text text;
    text.font_path = "/fonts/a\"b.ttf";
    struct Case {
        void (*edit)(CommandSpec&);
        const char* mentions;  // empty: no problem
    } cases[] = {
        {[](CommandSpec&) {}, ""},
        {[](CommandSpec& s) { s.input = "/in/a\"b.mp4"; }, "The source path /in/a\"b.mp4 contains a double quote"},
        {[](CommandSpec& s) { s.output = "/o\"ut/a.mp4"; }, "The output path /o\"ut/a.mp4 contains a double quote"},
        {[](CommandSpec& s) {
             ffmpeg::TextDraw::Text t;
             t.font_path = "/fonts/a\"b.ttf";
             // The bad font is in the second entry, so the check has to go past the first.
             s.texts = {{ffmpeg::TextDraw::Box{}}, {t}};
         },
         "The font file /fonts/a\"b.ttf"},
        {[](CommandSpec& s) {
             s.denoise_models = {"/ok.rnnn", "/m\"x.rnnn"};
             // The track picks model 1, the second path in the list, which is the one with the
             // quote.
             s.tracks = {AudioTrack{[] {
                 TrackSettings t;
                 t.denoise_model = 1;
                 return t;
             }(), 0}};
         },
         "The noise-reduction model path /m\"x.rnnn"},
        // A model no track uses does not reach the command.
        {[](CommandSpec& s) { s.denoise_models = {"/m\"x.rnnn"}; }, ""},
    };
    for (const Case& c : cases) {
        CommandSpec spec = basic();
        c.edit(spec);
        const auto problem = ffmpeg::command_path_problem(spec);
        if (std::string(c.mentions).empty()) {
            EXPECT_EQ(problem, std::nullopt);
        } else {
            ASSERT_TRUE(problem) << c.mentions;
            EXPECT_THAT(*problem, HasSubstr(c.mentions));
            EXPECT_THAT(*problem, HasSubstr(" — "));
        }
    }
}

}  // namespace
