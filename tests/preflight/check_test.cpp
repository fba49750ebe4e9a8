/*
 * Runs the preflight check on whole ffmpeg command lines and compares the one problem it reports,
 * or none, with an exact sentence. The fixture lays out real files in a temporary folder, and its
 * `run` passes a command together with a context that may point to a tool check, a probed source
 * and a cache of parsed graphs. What the context leaves null is not judged, so each test adds just
 * the knowledge its rules need. Two tests go further: one reads the advice out of a message and
 * feeds it back into the check, another compares cached with uncached verdicts. The mapping rules
 * are also tested directly through `map_feed`.
 */
#include "engine/preflight/check.hpp"

#include <gtest/gtest.h>
#ifndef _WIN32
#include <sys/stat.h>
#endif

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <vector>

#include "engine/ffmpeg/filter_text.hpp"
#include "test_support.hpp"

namespace {

namespace fs = std::filesystem;
using testing_support::TempDir;
using testing_support::write_file;

// An empty `problem` means the command has to pass. Otherwise the whole sentence has to match, so
// a change of wording in the check needs the same change here.
struct Case {
    std::string command;
    std::optional<std::string> problem;
};

// A folder with a source, an existing output and model and font files.
class CheckTest : public ::testing::Test {
protected:
    // The contents matter only for the model files: "+1" still reads as version 1, "2" is a proper
    // header of the wrong version, and the last two break off before the version or have no number
    // there. The other files merely have to exist.
    void SetUp() override {
        write_file(dir / "in.mp4", "x");
        write_file(dir / "exists.mp4", "x");
        write_file(dir / "font.ttf", "x");
        write_file(dir / "v1.rnnn", "rnnoise-nu model file version 1\n");
        write_file(dir / "v1plus.rnnn", "rnnoise-nu model file version +1\n");
        write_file(dir / "v2.rnnn", "rnnoise-nu model file version 2\n");
        write_file(dir / "short.rnnn", "rnnoise-nu");
        write_file(dir / "noword.rnnn", "rnnoise-nu model file version x1\n");
        fs::create_directory(dir / "folder");
    }
    std::string p(const std::string& name) const { return (dir / name).string(); }
    std::string in() const { return "\"" + p("in.mp4") + "\""; }
    // The default context has null pointers, which limits the check to the shape of the command
    // and what is on disk.
    std::optional<std::string> run(const std::string& command, const preflight::CheckContext& context = {}) const {
        return preflight::check(command, context).problem;
    }
    TempDir dir;
};

TEST_F(CheckTest, CommandShapeDiskAndFilterFiles) {
    const std::string out = " \"" + p("new.mp4") + "\"";
    // A path as a filter option value, escaped as the generator writes it
    // (a Windows drive's ":" and backslashes would split and vanish).
    const auto v = [this](const std::string& name) { return ffmpeg::filter_value(p(name)); };
    // Standard input, a URL and `pipe:0` are not looked up on disk, nor is a bare program name,
    // while a program with a path has to exist. `folder/../in.mp4` differs from the input as text
    // but names the same file, so the overwrite is found by resolving paths. With `-f null`
    // nothing is written, so an existing file is no obstacle. In `drawtext=` the first value
    // without a name is the font file.
    const Case cases[] = {
        {"  \\\n  \\\r\n ", "The command is empty"},
        {"ffmpeg -y", "The command names no input file (-i)"},
        {"ffmpeg -i " + in(), "The command names no output file"},
        {"ffmpeg -i " + in() + out, std::nullopt},
        {"/no/such/ffmpeg -i " + in() + out, "The program doesn't exist: /no/such/ffmpeg"},
        {"ffmpeg -i \"" + p("gone.mp4") + "\"" + out, "The input file is missing: " + p("gone.mp4")},
        // A line break of a path shows as an escape: a problem is one line.
        {"ffmpeg -i \"" + p("gone\nx\t.mp4") + "\"" + out, "The input file is missing: " + p("gone") + "\\nx\\t.mp4"},
        {"ffmpeg -i - -i \"http://host/x.mp4\" -i pipe:0" + out, std::nullopt},
        {"ffmpeg -i " + in() + " \"" + p("none/out.mp4") + "\"", "The output folder doesn't exist: " + p("none")},
        {"ffmpeg -i " + in() + " out.mp4", std::nullopt},
        {"ffmpeg -y -i " + in() + " \"" + p("folder") + "\"", "The output is a folder, not a file: " + p("folder")},
        {"ffmpeg -i " + in() + " \"" + p("exists.mp4") + "\"",
         p("exists.mp4") + " already exists, and without -y ffmpeg won't overwrite it"},
        {"ffmpeg -y -i " + in() + " \"" + p("exists.mp4") + "\"", std::nullopt},
        {"ffmpeg -y -i " + in() + " \"" + p("folder/../in.mp4") + "\"",
         "The output would overwrite its own input: " + p("folder/../in.mp4")},
        {"ffmpeg -i " + in() + " NUL", std::nullopt},
        {"ffmpeg -i " + in() + " -f null \"" + p("exists.mp4") + "\"", std::nullopt},
        {"ffmpeg -i " + in() + " -af arnndn=m=" + v("v1.rnnn") + out, std::nullopt},
        {"ffmpeg -i " + in() + " -af arnndn=" + v("v1plus.rnnn") + out, std::nullopt},
        {"ffmpeg -i " + in() + " -af arnndn=model=" + v("v2.rnnn") + out,
         "The denoise model is version 2; arnndn reads version 1: " + p("v2.rnnn")},
        {"ffmpeg -i " + in() + " -af arnndn=m=" + v("short.rnnn") + out,
         "The denoise model isn't an rnnoise model (.rnnn) file: " + p("short.rnnn")},
        {"ffmpeg -i " + in() + " -af arnndn=m=" + v("noword.rnnn") + out,
         "The denoise model isn't an rnnoise model (.rnnn) file: " + p("noword.rnnn")},
        {"ffmpeg -i " + in() + " -af arnndn=m=" + v("gone.rnnn") + out, "The denoise model is missing: " + p("gone.rnnn")},
        {"ffmpeg -i " + in() + " -vf drawtext=fontfile=" + v("nofont.ttf") + ":textfile=" + v("notext") + out,
         "The font drawtext reads is missing: " + p("nofont.ttf")},
        {"ffmpeg -i " + in() + " -vf drawtext=" + v("font.ttf") + ":textfile=" + v("notext") + out,
         "The text file drawtext reads is missing: " + p("notext")},
        {"ffmpeg -i " + in() + " -t 0" + out, "-t 0 leaves nothing to encode"},
        {"ffmpeg -t 00:00:00.000 -i " + in() + out, "-t 00:00:00.000 leaves nothing to encode"},
        {"ffmpeg -i " + in() + " -t x -t 1" + out, std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(run(c.command), c.problem) << c.command;
}

#ifndef _WIN32  // FIFOs are POSIX
TEST_F(CheckTest, NamedPipeModelDoesNotBlock) {
    // Opening a FIFO for reading waits until someone opens it for writing, and nobody does here.
    // The check has to look at the kind of file before it opens the model, or this test would
    // hang.
    ASSERT_EQ(::mkfifo(p("pipe.rnnn").c_str(), 0600), 0);
    EXPECT_EQ(run("ffmpeg -i " + in() + " -af arnndn=m=" + p("pipe.rnnn") + " \"" + p("new.mp4") + "\""),
              "The denoise model isn't an rnnoise model (.rnnn) file: " + p("pipe.rnnn"));
}
#endif

ToolCheck build_without(std::initializer_list<const char*> encoders, std::initializer_list<const char*> filters,
                        std::initializer_list<const char*> muxers) {
    // Starts from a small build that has everything the commands need and removes the names passed
    // in, so a test states only what is missing.
    ToolCheck tools;
    tools.ffmpeg.value = ToolVersion::Known{"5.1.9", 5, 1};
    tools.encoders = NameSet{"libx264", "aac", "h264_nvenc", "hevc_qsv", "copy"};
    tools.filters = NameSet{"scale", "volume", "crop"};
    tools.muxers = NameSet{"mp4", "matroska", "mov"};
    for (auto e : encoders) tools.encoders->erase(e);
    for (auto f : filters) tools.filters->erase(f);
    for (auto m : muxers) tools.muxers->erase(m);
    // `Works{false}` is an encoder that runs but takes no 10-bit video, as the p010le and nv12
    // rows of the next test show. `Fails` carries the reason that the message repeats.
    tools.hardware = std::vector<std::pair<std::string, HwSupport>>{
        {"h264_nvenc", HwSupport{HwSupport::Works{false}}},
        {"hevc_qsv", HwSupport{HwSupport::Fails{"no device"}}},
    };
    return tools;
}

TEST_F(CheckTest, FfmpegBuildAndGpuResults) {
    const std::string out = " \"" + p("new.mp4") + "\"";
    ToolCheck tools = build_without({"libx264"}, {}, {"mov"});
    // The context points to `tools` and holds no copy, so the reset of the hardware results
    // further down takes effect in it.
    preflight::CheckContext context{&tools, nullptr};
    // `h264` is missing from the encoder set and still passes, because it names a codec for which
    // ffmpeg picks an encoder itself; `libsvtav1x` is neither and is refused. A filter used twice
    // is named once, and several missing ones are listed in the order of their first use.
    const Case cases[] = {
        {"ffmpeg -i " + in() + " -c:v libx264" + out, "This FFmpeg build has no 'libx264' encoder"},
        {"ffmpeg -i " + in() + " -c:v h264 -c:a copy" + out, std::nullopt},
        {"ffmpeg -i " + in() + " -c:v libsvtav1x" + out, "This FFmpeg build has no 'libsvtav1x' encoder"},
        {"ffmpeg -i " + in() + " -c:v h264_nvenc -pix_fmt p010le" + out,
         "h264_nvenc can't encode 10-bit video on this machine (-pix_fmt p010le)"},
        {"ffmpeg -i " + in() + " -c:v h264_nvenc -pix_fmt nv12" + out, std::nullopt},
        {"ffmpeg -i " + in() + " -vcodec hevc_qsv" + out, "hevc_qsv can't run on this machine: no device"},
        {"ffmpeg -i " + in() + " \"" + p("new.mov") + "\"", "This FFmpeg build can't write new.mov (no 'mov' muxer)"},
        {"ffmpeg -i " + in() + " -vf zscale,zscale,scale -af volume=2" + out, "This FFmpeg build has no 'zscale' filter"},
        {"ffmpeg -i " + in() + " -vf zscale,tonemap,zscale" + out,
         "This FFmpeg build has none of these filters: zscale, tonemap"},
    };
    for (const auto& c : cases) EXPECT_EQ(run(c.command, context), c.problem) << c.command;

    // Without a tool check every build test passes; a missing ffmpeg is named.
    EXPECT_EQ(run("ffmpeg -i " + in() + " -c:v libx264 -vf zscale" + out), std::nullopt);
    // With no FFmpeg at all, the reason it can't be started comes before anything about encoders
    // or filters.
    ToolCheck missing;
    missing.ffmpeg.value = ToolVersion::Missing{"program not found"};
    EXPECT_EQ(run("ffmpeg -i " + in() + out, {&missing, nullptr}),
              "FFmpeg can't be started (program not found) — set its path under FFmpeg paths");
    // GPU tests not finished yet.
    tools.hardware.reset();
    // The same encoder was refused above for "no device". Without results there is no evidence
    // against it, so the command passes.
    EXPECT_EQ(run("ffmpeg -i " + in() + " -c:v hevc_qsv" + out, context), std::nullopt);
}

MediaInfo source_at(const std::string& path, std::vector<AudioStreamInfo> audio, double duration = 10) {
    MediaInfo info;
    info.path = path;
    info.video_codec = "h264";
    info.duration = duration;
    info.color_transfer = "bt709";
    // The index is the position in the list and replaces whatever the caller set, so track #1 in a
    // message is the second entry passed in. The vector arrives by value, which makes it free to
    // change and move from.
    for (std::size_t i = 0; i < audio.size(); ++i) audio[i].index = i;
    info.audio_streams = std::move(audio);
    return info;
}

AudioStreamInfo track(const char* codec, std::uint32_t rate, const char* layout) {
    AudioStreamInfo a;
    a.codec = codec;
    a.sample_rate = rate;
    a.channel_layout = layout;
    return a;
}

TEST_F(CheckTest, TimesAgainstTheSource) {
    MediaInfo source = source_at(p("in.mp4"), {track("aac", 48000, "stereo")}, 10);
    preflight::CheckContext context{nullptr, &source};
    const std::string out = " \"" + p("new.mp4") + "\"";
    // A start equal to the duration already leaves no frame to encode, so 10 of 10 s is refused
    // while 9.999 passes.
    EXPECT_EQ(run("ffmpeg -ss 10 -i " + in() + out, context),
              "The command starts at 00:00:10.000, after the end of the source (00:00:10.000)");
    EXPECT_EQ(run("ffmpeg -ss 00:00:09.999 -i " + in() + out, context), std::nullopt);
    // A duration of 0 counts as unknown, so even a start at 100 s is not judged. The context sees
    // the change through its pointer.
    source.duration = 0;
    EXPECT_EQ(run("ffmpeg -ss 100 -i " + in() + out, context), std::nullopt);
}

TEST_F(CheckTest, SourcePathWithADoubleQuoteGetsThePathSentence) {
    write_file(dir / "say \"hi\".mp4", "x");
    const std::string quoted = p("say \"hi\".mp4");
    MediaInfo source = source_at(quoted, {track("aac", 48000, "stereo")}, 10);
    // However the quote splits the command, the sentence names the path.
    const std::string commands[] = {
        "ffmpeg -y -i \"" + quoted + "\" \"" + p("new.mp4") + "\"",
        "ffmpeg -y -i \"" + quoted + "\"",
    };
    for (const std::string& command : commands)
        EXPECT_EQ(run(command, {nullptr, &source}),
                  "The source path " + quoted +
                      " contains a double quote, which a command line cannot hold — rename the file or its folder.")
            << command;
}

TEST_F(CheckTest, StreamRules) {
    // The second track is one that MP4 can't store and the first is one it can, so the verdict on
    // a copy depends on which track the command picks.
    MediaInfo two = source_at(p("in.mp4"), {track("aac", 48000, "stereo"), track("pcm_s8", 8000, "mono")});
    // 5.1(side) and 5.1 both have six channels but are different layouts, and libopus takes only
    // the second.
    MediaInfo one = source_at(p("in.mp4"), {track("aac", 48000, "5.1(side)")});
    MediaInfo none = source_at(p("in.mp4"), {});
    // Without a transfer tag zscale has no starting point for a conversion to linear light, unless
    // the command states one itself through `tin` or `setparams`.
    none.color_transfer.reset();
    MediaInfo turned = source_at(p("in.mp4"), {track("aac", 48000, "stereo")});
    turned.rotation = 90;
    // A copy of `turned`, so it keeps the stereo track. With VP9 inside, MOV drops out of the
    // advice and MP4 is the only container left to suggest.
    MediaInfo upside_down = turned;
    upside_down.rotation = 180;
    upside_down.video_codec = "vp9";
    const std::string sideways_in_mkv =
        "The source's video is turned 90° for display, and MKV keeps no rotation: a stream copy would play sideways — "
        "re-encode the video, or write MP4 or MOV, which keep the rotation";
    auto out = [&](const char* name) { return " \"" + p(name) + "\""; };
    const std::string pcm_s8_into_mp4 =
        "The source's track #1 (pcm_s8) can't be stream-copied into MP4: MP4 has no way to store pcm_s8 — re-encode "
        "it, or switch to mov";
    const std::string opus_side_layout =
        "libopus can't open the 5.1(side) layout of track #0 (aac) — it takes only mono, stereo, 3.0, quad, 5.0, 5.1, "
        "6.1, 7.1, and nothing in the command converts it (aformat=channel_layouts=… does)";
    struct StreamCase {
        const MediaInfo* source;
        std::string args;
        const char* output;
        std::optional<std::string> problem;
    };
    // A mapped stream is judged for certain: copying track #1 into MP4 fails. With no `-map`
    // ffmpeg chooses the track, and since the aac track would fit, nothing is reported. A trailing
    // "?" makes a mapping optional, so the absent track #5 is no problem there. `volume` leaves
    // the channel layout as it is, so libopus is still refused, while `-ac 2` or `aformat` changes
    // it. Where a copy meets a filter, that conflict is reported before the missing transfer tag.
    const StreamCase cases[] = {
        {&two, "-map 0:V:0 -map 0:a:0 -c:v libx264 -c:a aac", "o.mp4", std::nullopt},
        {&two, "-map 0:V:0 -map 0:a:5", "o.mp4", "The command uses audio track #5, but the source has only tracks #0-#1"},
        {&one, "-map 0:a:5", "o.mp4", "The command uses audio track #5, but the source has only track #0"},
        {&none, "-map 0:a:0", "o.mp4", "The command uses audio track #0, but the source has no audio"},
        {&two, "-map 0:V:0 -map 0:a:5?", "o.mp4", std::nullopt},
        {&none, "-map 0:a", "o.mp4", "The command maps the source's audio, but it has none"},
        {&none, "-map 0", "o.mp4", std::nullopt},
        {&two, "-vn -an", "o.gif", "The command drops both the video and the audio (-vn -an), so there is nothing to write"},
        {&none, "-vn", "o.mkv", "The source has no audio, and the command drops the video (-vn), so there is nothing to write"},
        {&two, "-vn", "o.gif", "A GIF holds no sound, and the command drops the video (-vn), so there is nothing to write"},
        {&two, "-c:a copy -af volume=2", "o.mkv", "-c:a copy can't be combined with -af: ffmpeg can't filter a stream it copies"},
        // A "-filter" without a specifier reaches the audio too.
        {&two, "-c:v libx264 -c:a copy -filter volume=2", "o.mkv",
         "-c:a copy can't be combined with -af: ffmpeg can't filter a stream it copies"},
        {&one, "-c:a libopus -filter aformat=channel_layouts=stereo", "o.mkv", std::nullopt},
        {&two, "-filter_complex [0:a:0][0:a:1]amix=inputs=2[aout] -map 0:V:0 -map [aout] -c:v libx264 -c:a copy",
         "o.mkv", "-c:a copy can't take [aout] from -filter_complex: a filtered stream has to be encoded"},
        {&two, "-filter_complex [0:a:0][0:a:1]amix=inputs=2[aout] -map 0:V:0 -map [aout] -c:v libx264 -c:a aac", "o.mkv",
         std::nullopt},
        {&two, "-c:v libx264", "o.webm",
         "WebM can't hold h264 video from libx264: WebM carries only VP8, VP9 or AV1 video and Opus or Vorbis audio"},
        {&two, "-c:v libvpx-vp9", "o.mov",
         "MOV can't hold vp9 video from libvpx-vp9: ffmpeg writes vp9 into MP4 but not into MOV"},
        {&two, "-map 0:V:0 -map 0:a:1 -c copy", "o.mp4",
         pcm_s8_into_mp4},
        {&two, "-c copy", "o.mp4", std::nullopt},  // the default candidates include a fitting track
        {&two, "-map 0:a:0 -map 0:a:1 -c:a copy", "o.mp4",
         pcm_s8_into_mp4},
        {&one, "-c:a libopus", "o.mkv",
         opus_side_layout},
        {&one, "-c:a libopus -ac 2", "o.mkv", std::nullopt},
        {&one, "-c:a libopus -af aformat=channel_layouts=stereo", "o.mkv", std::nullopt},
        {&one, "-c:a libopus -af volume=2", "o.mkv",
         opus_side_layout},
        {&none, "-c:v libx264 -vf zscale=t=linear,tonemap=hable", "o.mkv",
         "zscale can't convert this source's transfer: the file doesn't say what it is (\"no path between "
         "colorspaces\") — tonemapping needs a tagged HDR source"},
        {&none, "-c:v libx264 -vf zscale=tin=smpte2084:t=linear", "o.mkv", std::nullopt},
        {&none, "-c:v libx264 -vf setparams=color_trc=smpte2084,zscale=t=linear", "o.mkv", std::nullopt},
        {&none, "-c:v copy -vf zscale=t=linear", "o.mkv",
         "-c:v copy can't be combined with -vf: ffmpeg can't filter a stream it copies"},
        {&two, "-map 1:a:9 -c copy", "o.mp4", std::nullopt},  // another input is not the source
        {&turned, "-c copy", "o.mkv", sideways_in_mkv},
        {&turned, "-map 0:V:0 -c:v copy -an", "o.mkv", sideways_in_mkv},
        {&upside_down, "-c:v copy -an", "o.webm",
         "The source's video is turned 180° for display, and WebM keeps no rotation: a stream copy would play upside "
         "down — re-encode the video, or write MP4, which keeps the rotation"},  // MOV takes no VP9
        {&turned, "-c copy", "o.mp4", std::nullopt},
        {&turned, "-c copy", "o.mov", std::nullopt},
        {&turned, "-c:v libx264 -c:a copy", "o.mkv", std::nullopt},  // the encode applies the rotation
        {&turned, "-map 0:a:0 -c copy", "o.mka", std::nullopt},      // no video
        {&turned, "-vn -c copy", "o.mkv", std::nullopt},
    };
    for (const auto& c : cases) {
        // The source's path is also the input of the command. That match ties the mappings to the
        // probed streams, which is why `1:a:9` goes unjudged.
        std::string command = "ffmpeg -i " + in() + " " + c.args + out(c.output);
        EXPECT_EQ(run(command, {nullptr, c.source}), c.problem) << command;
    }
}

// The advice of the rotation refusal: every container it names takes the
// codec, and copying into it passes the check; none is named where no
// rotation-keeping container takes the codec.
TEST_F(CheckTest, RotationAdviceNamesOnlyContainersThatTakeTheCodec) {
    struct RotationCase {
        const char* codec;
        std::uint32_t rotation;
        const char* output;
        // An empty list means that the advice may only say to re-encode, as for VP8, which neither
        // MP4 nor MOV takes.
        std::vector<std::string> advised;  // extensions, in the advice's order
    };
    const RotationCase cases[] = {
        {"h264", 90, "o.mkv", {"mp4", "mov"}},  {"hevc", 270, "o.mkv", {"mp4", "mov"}},
        {"vp9", 90, "o.mkv", {"mp4"}},          {"vp9", 180, "o.webm", {"mp4"}},
        {"av1", 270, "o.webm", {"mp4"}},        {"prores", 90, "o.mkv", {"mov"}},
        {"dnxhd", 180, "o.mkv", {"mov"}},       {"vp8", 90, "o.webm", {}},
        {"vp8", 270, "o.mkv", {}},
    };
    for (const auto& c : cases) {
        MediaInfo source = source_at(p("in.mp4"), {});
        source.video_codec = c.codec;
        source.rotation = c.rotation;
        // Used twice: first to provoke the refusal, then to try each container that the refusal
        // recommends. Codec and rotation stay the same in between, because the lambda refers to
        // the same `source`.
        auto copy_into = [&](const std::string& name) {
            return run("ffmpeg -i " + in() + " -c:v copy -an \"" + p(name) + "\"", {nullptr, &source});
        };
        const std::string label = std::string(c.codec) + " turned " + std::to_string(c.rotation) + " into " + c.output;
        const std::optional<std::string> problem = copy_into(c.output);
        ASSERT_TRUE(problem) << label;
        // The advice follows the last "—": "re-encode the video[, or write A[ or B], which keep(s) the rotation]".
        const std::string advice = problem->substr(problem->rfind("— ") + std::string("— ").size());
        std::vector<std::string> named;
        if (auto write = advice.find(", or write "); write != std::string::npos) {
            // The 11 skips ", or write ". From ", or write MP4 or MOV, which keep the rotation"
            // this leaves "MP4 or MOV".
            std::string list = advice.substr(write + 11, advice.find(", which") - write - 11);
            for (std::size_t at = 0; at <= list.size();) {
                // When no further " or " follows, `find` gives npos and the minimum turns it into
                // the end of the list. For "MP4 or MOV" the first name ends at 3, the next starts
                // at 3 + 4 = 7 and ends at 10, and the start after that, 14, ends the loop.
                std::size_t end = std::min(list.find(" or ", at), list.size());
                std::string name = list.substr(at, end - at);
                // `tolower` is undefined for negative values, which a plain `char` may hold, hence
                // the cast to unsigned first.
                for (char& ch : name) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
                named.push_back(name);
                at = end + 4;
            }
            EXPECT_EQ(advice.substr(advice.find(", which")),
                      named.size() == 1 ? ", which keeps the rotation" : ", which keep the rotation")
                << label;
        } else {
            EXPECT_EQ(advice, "re-encode the video") << label;
        }
        EXPECT_EQ(named, c.advised) << label << ": " << *problem;
        // Follows the advice literally: the lower-case name serves as the extension, and the same
        // stream copy into that container has to pass.
        for (const std::string& ext : named) EXPECT_EQ(copy_into("advised." + ext), std::nullopt) << label << " -> " << ext;
    }
}

TEST(MapFeed, Table) {
    using preflight::Feed;
    using preflight::GraphKind;
    using preflight::StreamKind;
    const auto T = Feed::Type::Track, A = Feed::Type::All, O = Feed::Type::Other, L = Feed::Type::Label;
    struct MapCase {
        const char* text;
        StreamKind kind;
        GraphKind graph;
        // Empty when the map brings nothing of this kind, such as `0:V:0` asked about audio.
        // `Other` is different: the map may feed the output, but from something that can't be tied
        // to a track of the source, such as another input or a selector the check doesn't resolve.
        std::optional<Feed::Type> type;
        std::uint64_t track = 0;
    };
    // `0:a:+2` reads as track 2, and a trailing "?" does not change the track. A label counts as a
    // `Label` only if the graph is known to yield that kind: `[aout]` from an audio graph feeds
    // audio, gives video nothing, and from a mixed graph stays `Other`.
    const MapCase cases[] = {
        {"0:V:0", StreamKind::Video, GraphKind::Mixed, T, 0},
        {"0:V:0", StreamKind::Audio, GraphKind::Mixed, std::nullopt},
        {"0:a:3?", StreamKind::Audio, GraphKind::Mixed, T, 3},
        {"0:a:+2", StreamKind::Audio, GraphKind::Mixed, T, 2},
        {"0:a:x", StreamKind::Audio, GraphKind::Mixed, O},
        {"0:a", StreamKind::Audio, GraphKind::Mixed, A},
        {"0", StreamKind::Audio, GraphKind::Mixed, A},
        {"1:a:0", StreamKind::Audio, GraphKind::Mixed, O},
        {"+0:v", StreamKind::Video, GraphKind::Mixed, A},
        {"-0:v", StreamKind::Video, GraphKind::Mixed, O},
        {"0:s:0", StreamKind::Audio, GraphKind::Mixed, std::nullopt},
        {"0:m:language:eng", StreamKind::Audio, GraphKind::Mixed, O},
        {"0:a:0:x", StreamKind::Audio, GraphKind::Mixed, std::nullopt},
        {"0:ab", StreamKind::Audio, GraphKind::Mixed, O},
        {"[aout]", StreamKind::Audio, GraphKind::Audio, L},
        {"[aout]", StreamKind::Video, GraphKind::Audio, std::nullopt},
        {"[aout]", StreamKind::Audio, GraphKind::Mixed, O},
    };
    for (const auto& c : cases) {
        auto feed = preflight::map_feed(c.text, c.kind, 0, c.graph);
        ASSERT_EQ(feed.has_value(), c.type.has_value()) << c.text;
        // The assertion above has made sure that both sides agree, so an absent feed was expected
        // and there is nothing more to compare.
        if (!feed) continue;
        EXPECT_EQ(feed->type, *c.type) << c.text;
        if (feed->type == T) {
            EXPECT_EQ(feed->track, c.track) << c.text;
        }
        if (feed->type == L) {
            EXPECT_EQ(feed->label, "aout");
        }
    }
    // The third argument is the number of the input that is the source. Without one, even a plain
    // `0:a:0` can't be taken for a track of the source.
    EXPECT_EQ(preflight::map_feed("0:a:0", StreamKind::Audio, std::nullopt, GraphKind::Mixed)->type, O);
}

}  // namespace

namespace {

// Checks that share their parsed graphs, over two rounds, judge every command
// as a check of its own does: graphs that differ by one value stay apart, and
// a font found for one line does not vouch for another line's font.
TEST_F(CheckTest, SharedGraphsGiveTheVerdictsOfSeparateChecks) {
    const std::string out = " \"" + p("new.mp4") + "\"";
    const std::string font = p("font.ttf"), gone = p("nofont.ttf");
    const auto text = [](const std::string& file, const std::string& words) {
        return "drawtext=fontfile=" + ffmpeg::filter_value(file) + ":text='" + words + "'";
    };
    // The first two commands differ only in the font of the second drawtext, so a cache that mixed
    // up their graphs or remembered a font as found would pass the second. The last two share one
    // graph and differ outside it, so the cached graph has to give a refusal for `copy` and a pass
    // for `aac`.
    const std::string commands[] = {
        "ffmpeg -i " + in() + " -vf \"" + text(font, "a") + "," + text(font, "b") + "\"" + out,
        "ffmpeg -i " + in() + " -vf \"" + text(font, "a") + "," + text(gone, "b") + "\"" + out,
        "ffmpeg -i " + in() + " -vf \"" + text(gone, "a") + "\"" + out,
        "ffmpeg -i " + in() + " -filter_complex \"[0:a:0][0:a:1]amix=inputs=2[aout]\" -map 0:V:0 -map \"[aout]\" -c:a copy" + out,
        "ffmpeg -i " + in() + " -filter_complex \"[0:a:0][0:a:1]amix=inputs=2[aout]\" -map 0:V:0 -map \"[aout]\" -c:a aac" + out,
    };
    preflight::GraphCache graphs;
    for (int round = 0; round < 2; ++round) {
        for (const std::string& command : commands) {
            // A new context for each command leaves the cache as the only thing that carries over
            // from one check to the next.
            preflight::CheckContext shared;
            shared.graphs = &graphs;
            EXPECT_EQ(run(command, shared), run(command)) << "round " << round << ": " << command;
        }
        // Called between the rounds, so the second round also covers a cache that has been through
        // a clean-up. All five graphs were used in the round just finished.
        graphs.forget_unused();
    }
    // The loop only proves that both ways agree, which two equally wrong answers would do as well.
    // This pins down the one verdict that a remembered font would change.
    EXPECT_EQ(run(commands[1], {}), "The font drawtext reads is missing: " + gone);
}

}  // namespace
