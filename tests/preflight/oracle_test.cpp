// The check against the real ffmpeg: a command it refuses really fails, and
// one it passes really succeeds, except where a row records otherwise.
#include <gtest/gtest.h>

#include <algorithm>
#include <future>
#include <span>
#include <thread>

#include "engine/ffmpeg/command.hpp"
#include "engine/media/media.hpp"
#include "engine/media/probe.hpp"
#include "engine/preflight/check.hpp"
#include "engine/preflight/rules.hpp"
#include "engine/preflight/tokenize.hpp"
#include "test_support.hpp"

namespace {

using testing_support::media;

// One row is a whole command in pieces: expect_oracle sets the source behind -i, then args, then
// the output path last. The two flags are independent claims, one tested against the check and one
// against the exit status of ffmpeg.
struct OracleCase {
    const char* source;
    // Pasted into the command without quotes, so it splits into words there. That lets a row hold
    // several options, or a backslash and line break as in a hand-edited command.
    const char* args;       // between the input and the output
    // Must differ from row to row in a table, because the rows run at the same time in one folder.
    // Options may follow the name after a space; expect_oracle moves them in front of the output
    // path.
    const char* output;     // file name in the temporary folder
    bool refused;           // what the check says
    bool ffmpeg_succeeds;   // what ffmpeg 5.1 does
    // Not just a remark: an empty note switches on the test that the check and ffmpeg agree, and
    // any text switches it off.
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
    {"pcm.mov", "-c copy", "o.mp4", false, false,
     "ffmpeg 5.1 has no MP4 tag for pcm_s16le, which the container rules let through"},
    {"plain.mp4", "-c:v copy -c:a flac", "p.mp4", false, false,
     "ffmpeg 5.1 writes FLAC into MP4 only with -strict -2, which the container rules let through"},
    {"plain.mp4", "-c:v libx264 -c:a aac", "q.mp4 -ss 10", false, true, ""},
    {"rotated.mp4", "-c copy", "s.mkv", true, true,
     "ffmpeg 5.1 copies the video into MKV without its rotation: the file plays sideways"},
    {"rotated.mp4", "-c copy", "t.mov", false, true, ""},
    // Hand edits: blanks after a continuation backslash, and flags that take no value.
    {"plain.mp4", "-c:v libx264 -c:a aac \\ \n ", "s.mp4", false, true, ""},
    {"plain.mp4", "-c:v libx264 \\\t\r\n  -c:a aac", "s2.mp4", false, true, ""},
    {"plain.mp4", "-c:v libx264 -c:a aac -psnr", "s3.mp4", false, true, ""},
    {"plain.mp4", "-c:v libx264 -c:a aac -noauto_conversion_filters", "s4.mp4", false, true, ""},
    {"plain.mp4", "-c:v libx264 -c:a aac -force_fps", "s5.mp4", false, true, ""},
    // A bare -filter reaches every stream, the copied one too.
    {"plain.mp4", "-an -c:v copy -filter null", "r.mp4", true, false, ""},
};

// Tone mapping runs through zscale (libzimg), which not every build has.
const OracleCase tone_mapping_cases[] = {
    {"untagged10.mkv",
     "-c:v libx264 -vf zscale=t=linear:npl=100,format=gbrpf32le,zscale=p=bt709,tonemap=tonemap=hable:desat=0,zscale=t="
     "bt709:m=bt709:r=tv,format=yuv420p",
     "m.mkv", true, false, ""},
    {"hdr10.mkv",
     "-c:v libx264 -vf zscale=t=linear:npl=100,format=gbrpf32le,zscale=p=bt709,tonemap=tonemap=hable:desat=0,zscale=t="
     "bt709:m=bt709:r=tv,format=yuv420p",
     "n.mkv", false, true, ""},
};

// Whether the check refuses a command, and whether ffmpeg 5.1 runs it.
struct Judged {
    std::string problem;  // "passed" when the check passes
    bool refused = false;
    bool succeeded = false;
    // What ffmpeg wrote to stderr, or the text of the run's own error when there was no result to
    // read. It is printed when an expectation fails.
    std::string stderr_bytes;
};

// Runs ffmpeg whatever the check says, since a refusal is proved right by the failure that
// follows. The command needs at least one word, because the first is dropped before the rest
// become the arguments.
Judged judge(const std::string& command, const MediaInfo& source) {
    Judged j;
    auto verdict = preflight::check(command, {nullptr, &source});
    j.refused = !verdict.passed();
    j.problem = verdict.problem.value_or("passed");
    auto arguments = runner::tokenize(command);
    auto description = media::tool_command(testing_support::real_tool("ffmpeg"));
    description.args.assign(arguments.begin() + 1, arguments.end());
    auto run = media::output_within(description);
    // With no result there is no exit status, so succeeded stays false and the row counts as a
    // failed run.
    if (!run) {
        j.stderr_bytes = run.error().text();
        return j;
    }
    // The exit status alone decides. A file that is written but plays wrongly still counts as
    // success, which is why the s.mkv row, whose video loses its rotation, has true for both
    // flags.
    j.succeeded = run->status == 0;
    j.stderr_bytes = run->stderr_bytes;
    return j;
}

// Each row's command judged by the check and by ffmpeg, side by side.
void expect_oracle(std::span<const OracleCase> rows) {
    // Declared before the futures so that it is destroyed after them. A future from std::async
    // waits for its task when destroyed, so the folder outlives every run even if get() throws
    // below.
    testing_support::TempDir dir;
    std::vector<std::future<void>> runs;
    for (const auto& c : rows) {
        // Each row gets its own thread. Capturing the row by reference is fine because the tables
        // are static. A failed ASSERT returns from this lambda, so it ends its own row and the
        // others go on.
        runs.push_back(std::async(std::launch::async, [&c, &dir] {
            auto source_path = media(c.source);
            auto source = MediaInfo::probe(source_path, std::nullopt);
            ASSERT_TRUE(source) << source.error();
            std::string output = c.output;
            std::string extra;
            // For "q.mp4 -ss 10" the space is at index 5: extra becomes " -ss 10" with its leading
            // space, and output is cut to "q.mp4". The copy into extra has to come before the cut.
            if (auto space = output.find(' '); space != std::string::npos) {
                extra = output.substr(space);
                output.resize(space);
            }
            // Without -y, and with -nostdin, ffmpeg fails if the output already exists, so a
            // repeated file name would spoil a row. The -t 0.5 stands after the input and limits
            // the output to half a second, which keeps the encodes short.
            std::string command = "ffmpeg -hide_banner -loglevel error -nostdin -i \"" + source_path.string() +
                                  "\" -t 0.5 " + c.args + extra + " \"" + (dir / output).string() + "\"";
            Judged j = judge(command, *source);
            EXPECT_EQ(j.refused, c.refused) << command << "\n" << j.problem;
            EXPECT_EQ(j.succeeded, c.ffmpeg_succeeds) << command << "\n" << j.stderr_bytes;
            // Agreement means exactly one of refused and succeeded is true. The o.mp4 row has
            // false for both and s.mkv true for both; each would fail here, so each carries a
            // note.
            if (*c.note == '\0') {
                EXPECT_NE(c.refused, j.succeeded) << command;
            }
        }));
    }
    // get() waits for the row and rethrows an exception that escaped from it.
    for (auto& r : runs) r.get();
}

TEST(CheckOracle, RefusedCommandsFailAndPassedOnesRun) { expect_oracle(cases); }

// Commands as the generator writes them, from a source, a container and codecs.
struct GeneratedCase {
    // Joined with the extension to name the output, so the pair must be unique within a table.
    const char* label;  // also the output's file name
    const char* source;
    const char* extension;
    OutputMode mode;
    const char* video_codec;
    const char* audio_codec;
    // Counted from 0. Empty adds no audio track to the spec, and {5} asks plain.mp4 for a track
    // the check is to refuse.
    std::vector<std::uint64_t> tracks;  // source audio ordinals
    bool tonemap;
    std::uint8_t pass;
    bool refused;
    bool ffmpeg_succeeds;
    const char* note;
};

// Turns a row into the spec the generator takes. Rates and layouts are listed for all audio
// streams of the source, not just the chosen ones, so their positions match the ordinals in
// tracks: ordinal 3 belongs to the fourth entry.
CommandSpec spec_of(const GeneratedCase& c, const MediaInfo& source, const std::filesystem::path& folder) {
    CommandSpec spec;
    spec.mode = c.mode;
    spec.input = source.path.string();
    spec.output = (folder / (std::string(c.label) + "." + c.extension)).string();
    spec.video_codec = c.video_codec;
    spec.audio_codec = c.audio_codec;
    // The name is an x264 preset, so specs with other codecs, or with copy, keep the default.
    if (spec.video_codec == "libx264") spec.preset = "veryfast";
    for (auto stream : c.tracks) spec.tracks.push_back(AudioTrack{TrackSettings{}, stream});
    for (const auto& a : source.audio_streams) {
        spec.sample_rates.push_back(a.sample_rate);
        spec.channel_layouts.push_back(a.channel_layout);
    }
    spec.start = 0;
    spec.end = 0.5;
    spec.tonemap = c.tonemap;
    // A first pass gathers statistics for a target bitrate, so it needs one. The rows with pass 2
    // leave the bitrate at its default.
    if (c.pass == 1) spec.video_kbps = 300;
    spec.pass = c.pass;
    return spec;
}

const GeneratedCase generated_cases[] = {
    {"mp4", "plain.mp4", "mp4", OutputMode::Video{}, "libx264", "aac", {0}, false, 2, false, true, ""},
    {"first_pass", "plain.mp4", "mp4", OutputMode::Video{}, "libx264", "aac", {0}, false, 1, false, true, ""},
    {"webm_h264", "plain.mp4", "webm", OutputMode::Video{}, "libx264", "libopus", {0}, false, 2, true, false, ""},
    {"webm", "plain.mp4", "webm", OutputMode::Video{}, "libvpx-vp9", "libopus", {0}, false, 2, false, true, ""},
    {"mov_vp9", "plain.mp4", "mov", OutputMode::Video{}, "libvpx-vp9", "aac", {0}, false, 2, true, false, ""},
    {"track_5", "plain.mp4", "mp4", OutputMode::Video{}, "libx264", "aac", {5}, false, 2, true, false, ""},
    {"gif", "plain.mp4", "gif", OutputMode::Gif{}, "gif", "", {}, false, 2, false, true, ""},
    {"mp3", "plain.mp4", "mp3", OutputMode::AudioOnly{}, "", "libmp3lame", {0}, false, 2, false, true, ""},
    {"pcm_s8_mkv", "pcms8.mov", "mkv", OutputMode::Video{}, "copy", "copy", {0}, false, 2, true, false, ""},
    {"pcm_s8_mov", "pcms8.mov", "mov", OutputMode::Video{}, "copy", "copy", {0}, false, 2, false, true, ""},
    // The generator converts the layout for Opus, alone and in a mix.
    {"opus_side", "layouts.mkv", "mkv", OutputMode::Video{}, "libx264", "libopus", {3}, false, 2, false, true, ""},
    {"opus_mix", "layouts.mkv", "mkv", OutputMode::Video{}, "libx264", "libopus", {0, 3}, false, 2, false, true, ""},
    {"pcm_s16_mp4", "pcm.mov", "mp4", OutputMode::Video{}, "copy", "copy", {0}, false, 2, false, false,
     "ffmpeg 5.1 has no MP4 tag for pcm_s16le, which the container rules let through"},
};

// Both rows ask for the same conversion and differ in the source: the untagged one is refused and
// the HDR one passes.
const GeneratedCase generated_tone_mapping_cases[] = {
    {"tonemap_untagged", "untagged10.mkv", "mkv", OutputMode::Video{}, "libx264", "aac", {}, true, 2, true, false, ""},
    {"tonemap_hdr", "hdr10.mkv", "mkv", OutputMode::Video{}, "libx264", "aac", {}, true, 2, false, true, ""},
};

// Works like expect_oracle, except that the generator writes the command, so a failure may come
// from the generator as well as from the check. The label leads each message to identify the row.
void expect_generated(std::span<const GeneratedCase> rows) {
    testing_support::TempDir dir;
    std::vector<std::future<void>> runs;
    for (const auto& c : rows) {
        runs.push_back(std::async(std::launch::async, [&c, &dir] {
            auto source = MediaInfo::probe(media(c.source), std::nullopt);
            ASSERT_TRUE(source) << source.error();
            const std::string command = ffmpeg::generate_command(spec_of(c, *source, dir.path()));
            Judged j = judge(command, *source);
            EXPECT_EQ(j.refused, c.refused) << c.label << "\n" << command << "\n" << j.problem;
            EXPECT_EQ(j.succeeded, c.ffmpeg_succeeds) << c.label << "\n" << command << "\n" << j.stderr_bytes;
            if (*c.note == '\0') {
                // Compares the two measured results, not the table: webm_h264 gives refused and
                // not succeeded, which agrees, while pcm_s16_mp4 gives false for both and is
                // exempted by its note.
                EXPECT_NE(j.refused, j.succeeded) << c.label;
            }
        }));
    }
    for (auto& r : runs) r.get();
}

TEST(CheckOracle, GeneratedCommands) { expect_generated(generated_cases); }

// Whether the real ffmpeg has a filter, by its own listing.
bool ffmpeg_has_filter(std::string_view name) {
    return media::parse_listing(testing_support::run_tool("ffmpeg", {"-hide_banner", "-filters"}).stdout_bytes)
        .contains(name);
}

TEST(CheckOracle, ToneMapping) {
    // The skip returns from the test, leaving out both tables. Without zscale the rows that should
    // succeed would fail for a reason unrelated to the check.
    if (!ffmpeg_has_filter("zscale")) GTEST_SKIP() << "this ffmpeg has no zscale filter (a build without libzimg)";
    expect_oracle(tone_mapping_cases);
    expect_generated(generated_tone_mapping_cases);
}

// The last row: a start after the end of the source is refused although
// ffmpeg "succeeds" with a file of no frames.
TEST(CheckOracle, StartAfterTheEndIsRefusedThoughFfmpegWritesAnEmptyFile) {
    testing_support::TempDir dir;
    auto source_path = media("slideshow.mp4");
    auto source = MediaInfo::probe(source_path, std::nullopt);
    ASSERT_TRUE(source);
    // Here -ss stands before -i and so seeks in the source, unlike the q.mp4 row, where it follows
    // the input. The start equals the source's length of 10 seconds, the boundary case, and is
    // already refused. The command is checked but not run.
    std::string command = "ffmpeg -y -ss 10 -i \"" + source_path.string() + "\" \"" + (dir / "x.mp4").string() + "\"";
    EXPECT_EQ(preflight::check(command, {nullptr, &*source}).problem,
              "The command starts at 00:00:10.000, after the end of the source (00:00:10.000)");
}

// The rotation refusal's advice against ffmpeg: of the containers that keep
// a rotation, copying a turned source into an advised one succeeds and keeps
// the turn, and into one left out ffmpeg fails.
TEST(CheckOracle, RotationAdviceNamesTheContainersFfmpegCopiesTheTurnInto) {
    testing_support::TempDir dir;
    for (const char* name : {"rotated.mp4", "rotated_vp9.mp4", "rotated_prores.mov"}) {
        auto source = MediaInfo::probe(media(name), std::nullopt);
        ASSERT_TRUE(source) << source.error();
        // A source without a turn would make the last comparison hold trivially, as 0 equals 0.
        ASSERT_NE(source->rotation, 0u) << name;
        const std::string input = "ffmpeg -hide_banner -loglevel error -nostdin -y -i \"" + source->path.string() + "\"";
        // MKV serves to draw out the refusal whose sentence carries the advice; this command is
        // not run.
        auto problem = preflight::check(input + " -c:v copy -an \"" + (dir / "o.mkv").string() + "\"", {nullptr, &*source})
                           .problem;
        ASSERT_TRUE(problem && problem->find("keeps no rotation") != std::string::npos) << name;
        const auto advised = preflight::rotation_keeping_formats(source->video_codec);
        for (std::string_view format : {"mp4", "mov"}) {
            // One flag drives the four expectations below. For a container in the list, the
            // sentence names it, ffmpeg succeeds, the check passes and the turn survives; for one
            // left out, the first three are reversed and there is no file to probe.
            const bool named = std::find(advised.begin(), advised.end(), format) != advised.end();
            EXPECT_EQ(problem->find(preflight::container_name(format)) != std::string::npos, named) << *problem;
            // The source's full name stays in the output's, as in rotated.mp4.mov, so the sources
            // do not overwrite each other's files.
            const auto out = dir / (std::string(name) + "." + std::string(format));
            const std::string command = input + " -c:v copy -an \"" + out.string() + "\"";
            Judged j = judge(command, *source);
            EXPECT_EQ(j.succeeded, named) << command << "\n" << j.stderr_bytes;
            EXPECT_EQ(j.refused, !named) << command << "\n" << j.problem;
            if (!j.succeeded) continue;
            auto written = MediaInfo::probe(out, std::nullopt);
            ASSERT_TRUE(written) << written.error();
            EXPECT_EQ(written->rotation, source->rotation) << command;
        }
    }
}

}  // namespace
