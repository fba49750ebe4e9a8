// The check against the real ffmpeg: a command it refuses really fails, and
// one it passes really succeeds, except where a row records otherwise.
#include <gtest/gtest.h>

#include <future>
#include <thread>

#include "media.hpp"
#include "media_probe.hpp"
#include "preflight.hpp"
#include "runner_tokenize.hpp"
#include "test_support.hpp"

namespace {

using testing_support::media;

struct OracleCase {
    const char* source;
    const char* args;       // between the input and the output
    const char* output;     // file name in the temporary folder
    bool refused;           // what the check says
    bool ffmpeg_succeeds;   // what ffmpeg 5.1 does
    const char* note;       // why the two disagree, when they do
};

const OracleCase cases[] = {
    {"plain.mp4", "-c:v libx264 -c:a aac", "a.mp4", false, true, ""},
    {"plain.mp4", "-c:v libx264 -c:a libopus", "b.webm", true, false, ""},
    {"plain.mp4", "-c:v libvpx-vp9 -deadline realtime -c:a libopus", "c.webm", false, true, ""},
    {"plain.mp4", "-c:v libvpx-vp9 -deadline realtime -an", "d.mov", true, false, ""},
    {"plain.mp4", "-c:v gif -c:a aac", "e.gif", false, true, ""},  // ffmpeg picks no audio for a GIF
    {"plain.mp4", "-map 0:v -map 0:a -c:v gif -c:a aac", "e2.gif", true, false, ""},
    {"plain.mp4", "-vn -c:a libmp3lame", "f.mp3", false, true, ""},
    {"plain.mp4", "-map 0:V:0 -map 0:a:5 -c:v libx264", "g.mp4", true, false, ""},
    {"multi.mkv", "-c copy", "h.mkv", false, true, ""},
    {"pcms8.mov", "-c copy", "i.mkv", true, false, ""},
    {"pcms8.mov", "-c copy", "j.mov", false, true, ""},
    {"layouts.mkv", "-map 0:a:3 -c:a libopus", "k.mka", true, false, ""},
    {"layouts.mkv", "-map 0:a:3 -c:a libopus -af aformat=channel_layouts=mono|stereo|3.0|quad|5.0|5.1|6.1|7.1", "l.mka",
     false, true, ""},
    {"untagged10.mkv",
     "-c:v libx264 -vf zscale=t=linear:npl=100,format=gbrpf32le,zscale=p=bt709,tonemap=tonemap=hable:desat=0,zscale=t="
     "bt709:m=bt709:r=tv,format=yuv420p",
     "m.mkv", true, false, ""},
    {"hdr10.mkv",
     "-c:v libx264 -vf zscale=t=linear:npl=100,format=gbrpf32le,zscale=p=bt709,tonemap=tonemap=hable:desat=0,zscale=t="
     "bt709:m=bt709:r=tv,format=yuv420p",
     "n.mkv", false, true, ""},
    {"pcm.mov", "-c copy", "o.mp4", false, false,
     "ffmpeg 5.1 has no MP4 tag for pcm_s16le, which the container rules let through"},
    {"plain.mp4", "-c:v copy -c:a flac", "p.mp4", false, false,
     "ffmpeg 5.1 writes FLAC into MP4 only with -strict -2, which the container rules let through"},
    {"plain.mp4", "-c:v libx264 -c:a aac", "q.mp4 -ss 10", false, true, ""},
};

TEST(CheckOracle, RefusedCommandsFailAndPassedOnesRun) {
    testing_support::TempDir dir;
    std::vector<std::future<void>> runs;
    for (const auto& c : cases) {
        runs.push_back(std::async(std::launch::async, [&c, &dir] {
            auto source_path = media(c.source);
            auto source = MediaInfo::probe(source_path, std::nullopt);
            ASSERT_TRUE(source) << source.error();
            std::string output = c.output;
            std::string extra;
            if (auto space = output.find(' '); space != std::string::npos) {
                extra = output.substr(space);
                output.resize(space);
            }
            std::string command = "ffmpeg -hide_banner -loglevel error -nostdin -i \"" + source_path.string() +
                                  "\" -t 0.5 " + c.args + extra + " \"" + (dir / output).string() + "\"";
            auto verdict = preflight::check(command, {nullptr, &*source});
            EXPECT_EQ(!verdict.passed(), c.refused) << command << "\n" << verdict.problem.value_or("passed");

            auto arguments = runner::tokenize(command);
            auto description = media::tool_command(testing_support::real_tool("ffmpeg"));
            description.args.assign(arguments.begin() + 1, arguments.end());
            auto run = media::output_within(description);
            ASSERT_TRUE(run) << run.error().text();
            bool succeeded = run->status == 0;
            EXPECT_EQ(succeeded, c.ffmpeg_succeeds) << command << "\n" << run->stderr_bytes;
            if (*c.note == '\0') {
                EXPECT_NE(c.refused, succeeded) << command;
            }
        }));
    }
    for (auto& r : runs) r.get();
}

// The last row: a start after the end of the source is refused although
// ffmpeg "succeeds" with a file of no frames.
TEST(CheckOracle, StartAfterTheEndIsRefusedThoughFfmpegWritesAnEmptyFile) {
    testing_support::TempDir dir;
    auto source_path = media("slideshow.mp4");
    auto source = MediaInfo::probe(source_path, std::nullopt);
    ASSERT_TRUE(source);
    std::string command = "ffmpeg -y -ss 10 -i \"" + source_path.string() + "\" \"" + (dir / "x.mp4").string() + "\"";
    EXPECT_EQ(preflight::check(command, {nullptr, &*source}).problem,
              "The command starts at 00:00:10.000, after the end of the source (00:00:10.000)");
}

}  // namespace
