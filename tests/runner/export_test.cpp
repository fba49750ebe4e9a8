// Real exports through the runner, with commands in the stored form the
// command generator writes.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/ffmpeg/command.hpp"
#include "engine/ffmpeg/files.hpp"
#include "engine/media/media.hpp"
#include "run_support.hpp"
#include "engine/runner/progress.hpp"
#include "engine/runner/queue.hpp"
#include "test_support.hpp"

#ifdef __linux__
#include <sys/mount.h>

#include <cerrno>
#include <fstream>
#include <sstream>
#include <unistd.h>
#endif

namespace {

namespace fs = std::filesystem;
using run_support::describe;
using run_support::drain;
using runner::Job;
using runner::RunEvent;
using testing_support::media;
using testing_support::TempDir;

// Pieces are joined as they are, so a value with spaces must bring its own double quotes or the
// runner would split it.
std::string stored(const std::vector<std::string>& pieces) {
    std::string out;
    for (const auto& piece : pieces) {
        if (!out.empty()) out += " \\\n  ";
        out += piece;
    }
    return out;
}

// Nothing inside the path is escaped: a double quote in it would close the argument early.
std::string quoted(const fs::path& p) { return "\"" + p.string() + "\""; }

// The run lives with the returned handle. Dropping the handle stops ffmpeg, which one of the tests
// below relies on, so the others keep it in a variable until the events are drained.
runner::RunHandle run(std::vector<Job> jobs) {
    return runner::start(std::move(jobs), testing_support::real_tool("ffmpeg").string(),
                         std::make_shared<testing_support::FakeContext>());
}

struct Probed {
    std::vector<std::string> streams;  // "video h264 320x180", "audio aac"
    // Stays at -1, with no streams, when ffprobe gives no output or ends with an error, so the
    // caller's checks fail instead of reading a stale value.
    double duration = -1;
};

Probed probe(const fs::path& file) {
    auto description = media::tool_command(testing_support::real_tool("ffprobe"));
    description.args = {"-v", "error", "-show_entries", "stream=codec_type,codec_name,width,height:format=duration",
                        "-of", "json", file.string()};
    auto out = media::output_within(description, std::chrono::seconds(60));
    Probed p;
    if (!out || out->status != 0) return p;
    auto json = nlohmann::json::parse(out->stdout_bytes);
    for (const auto& s : json["streams"]) {
        std::string line = s.value("codec_type", "") + " " + s.value("codec_name", "");
        // Only streams with a width get a size, so an audio line is just its type and codec.
        if (s.contains("width")) line += " " + std::to_string(s["width"].get<int>()) + "x" + std::to_string(s["height"].get<int>());
        p.streams.push_back(line);
    }
    // ffprobe writes the duration as a JSON string, hence the conversion from text.
    p.duration = std::stod(json["format"].value("duration", "-1"));
    return p;
}

// Runs a two-pass encode, a mixed and cropped clip and an audio export in one queue, then checks
// three things in turn: the order and content of the events, the streams and lengths of the
// outputs, and the files left in the folder.
TEST(RealExports, QueueRunsToTheEndWithRisingProgress) {
    TempDir dir;
    std::string prefix = (dir / "a_passlog").string();
    fs::path two_pass = dir / "a.mp4", mixed = dir / "b.mkv", audio = dir / "c.mp3";
    // The folder and file names are full of characters that a shell or an ffmpeg filter would
    // treat specially. The job only succeeds if the path reaches ffmpeg unchanged with nothing but
    // double quotes around it.
    std::string odd_source = (media("odd [dir] 100% a,b;c&d$e") / "it's 5:30 = x.mp4").string();
    // The first pass carries no prefix because the second still needs its logs; the second carries
    // it so that the runner removes them afterwards. The indexes 10 to 13 differ from the
    // positions 0 to 3, which shows that events report the job's own index and not its place in
    // the queue.
    std::vector<Job> jobs = {
        {stored({"ffmpeg", "-y", "-ss 00:00:00.510", "-i " + quoted(media("plain.mp4")), "-t 00:00:02.000",
                 "-map 0:V:0", "-fps_mode cfr", "-c:v libx264", "-b:v 300k", "-pass 1",
                 "-passlogfile \"" + prefix + "\"", "-preset veryfast", "-an", "-f null NUL"}),
         std::nullopt, 10},
        {stored({"ffmpeg", "-y", "-ss 00:00:00.510", "-i " + quoted(media("plain.mp4")), "-t 00:00:02.000",
                 "-map 0:V:0", "-map 0:a:0", "-c:v libx264", "-b:v 300k", "-pass 2",
                 "-passlogfile \"" + prefix + "\"", "-preset veryfast", "-c:a aac", "-b:a 192k",
                 "-movflags +faststart", quoted(two_pass)}),
         prefix, 11},
        // Hand-edited with "-re" (read at the clip's own rate) so that ffmpeg reports progress several times.
        {stored({"ffmpeg", "-y", "-ss 00:00:00.000", "-re", "-i " + quoted(media("multi.mkv")), "-t 00:00:02.500",
                 "-vf \"crop=160:90:80:45,scale=320:180\"",
                 "-filter_complex \"[0:a:0]anull[a0];[0:a:1]anull[a1];[a0][a1]amix=inputs=2:normalize=0[aout]\"",
                 "-map 0:V:0", "-map \"[aout]\"", "-c:v libx264", "-crf 23 -preset veryfast", "-c:a aac", "-b:a 192k",
                 quoted(mixed)}),
         std::nullopt, 12},
        {stored({"ffmpeg", "-y", "-ss 00:00:01.000", "-i \"" + odd_source + "\"", "-t 00:00:01.500", "-map 0:a:0",
                 "-vn", "-c:a libmp3lame", "-b:a 192k", quoted(audio)}),
         std::nullopt, 13},
    };
    // These are the -t values of the jobs, in order.
    std::vector<double> lengths = {2.0, 2.0, 2.5, 1.5};
    // Only the job slowed down by -re must report three times; the others may be done so quickly
    // that a single report is all there is.
    std::vector<int> least_progress = {1, 1, 3, 1};
    auto handle = run(jobs);
    auto events = drain(handle);
    ASSERT_FALSE(events.empty());
    ASSERT_TRUE(std::holds_alternative<RunEvent::AllDone>(events.back().value)) << "hang guard ran out";

    // Per job: Started, then progress and log lines, then Finished Ok.
    std::size_t at = 0;
    // The cursor at runs on through all jobs. Each turn consumes one job's events from Started to
    // Finished, so the loop also proves that the jobs ran one after another and in queue order.
    for (std::size_t j = 0; j < jobs.size(); ++j) {
        SCOPED_TRACE(j);
        ASSERT_LT(at, events.size());
        auto* started = std::get_if<RunEvent::Started>(&events[at++].value);
        ASSERT_NE(started, nullptr);
        EXPECT_EQ(started->index, jobs[j].index);
        // Below any real time, so a first report of 0 seconds passes the check for rising
        // progress.
        double last = -1;
        int progress_count = 0;
        while (at < events.size() && !std::holds_alternative<RunEvent::Finished>(events[at].value)) {
            if (auto* p = std::get_if<RunEvent::Progress>(&events[at].value)) {
                EXPECT_EQ(p->index, jobs[j].index);
                EXPECT_GE(p->seconds, last);
                if (p->speed) {
                    EXPECT_GT(*p->speed, 0);
                }
                last = p->seconds;
                ++progress_count;
            }
            // A second Started before this job's Finished would mean that two jobs overlap.
            ASSERT_FALSE(std::holds_alternative<RunEvent::Started>(events[at].value));
            ++at;
        }
        ASSERT_LT(at, events.size());
        auto& finished = std::get<RunEvent::Finished>(events[at++].value);
        EXPECT_EQ(finished.index, jobs[j].index);
        EXPECT_EQ(run_support::outcome_text(finished.outcome), "ok");
        EXPECT_GE(progress_count, least_progress[j]);
        // Progress counts from the start of the output, not of the source: with -ss 0.510 and -t
        // 2.000 the last report is near 2.0, not 2.51.
        EXPECT_NEAR(last, lengths[j], 0.1);
    }
    // Exactly one event may be left over, the AllDone checked above.
    EXPECT_EQ(at + 1, events.size());

    Probed a = probe(two_pass), b = probe(mixed), c = probe(audio);
    // The first job has no filter and keeps the 320x240 picture. The second crops to 160x90 and
    // scales to 320x180, and its two sound tracks come out as one because amix joins them.
    EXPECT_THAT(a.streams, testing::ElementsAre("video h264 320x240", "audio aac"));
    EXPECT_NEAR(a.duration, 2.0, 0.05);
    EXPECT_THAT(b.streams, testing::ElementsAre("video h264 320x180", "audio aac"));
    EXPECT_NEAR(b.duration, 2.5, 0.05);
    EXPECT_THAT(c.streams, testing::ElementsAre("audio mp3"));
    EXPECT_NEAR(c.duration, 1.5, 0.05);

    // The list has to match exactly, so a pass log left behind by the two-pass job fails the test.
    std::vector<std::string> left;
    for (const auto& entry : fs::directory_iterator(dir.path())) left.push_back(entry.path().filename().string());
    EXPECT_THAT(left, testing::UnorderedElementsAre("a.mp4", "b.mkv", "c.mp3"));
}

// Jobs as the application builds them from generated commands: the pass log
// prefix on the last pass of the two-pass job only.
TEST(RealExports, GeneratedCommandsRunToTheEnd) {
    TempDir dir;
    // Each spec covers 0.53 s to 2.53 s, which is where the expected 2.0 s of progress and
    // duration below come from. The preset is set for libx264 only, so the audio export goes
    // without one.
    auto spec_for = [&](const std::string& name, OutputMode mode, std::string video, std::string audio) {
        CommandSpec spec;
        spec.mode = std::move(mode);
        spec.input = media("three_tracks.mp4").string();
        spec.output = (dir / name).string();
        spec.video_codec = std::move(video);
        spec.audio_codec = std::move(audio);
        if (spec.video_codec == "libx264") spec.preset = "veryfast";
        spec.sample_rates = {48000, 44100, 48000};
        spec.tracks = {AudioTrack{{}, 0}};
        spec.start = 0.53;
        spec.end = 2.53;
        return spec;
    };
    CommandSpec second = spec_for("two_pass.mp4", OutputMode::Video{}, "libx264", "aac");
    second.video_kbps = 300;
    // A copy with only the pass changed, so that both passes agree on input, range, bitrate and
    // output path.
    CommandSpec first = second;
    first.pass = 1;
    CommandSpec mixed = spec_for("mixed.mkv", OutputMode::Video{}, "libx264", "libopus");
    mixed.tracks = {AudioTrack{{}, 0}, AudioTrack{{}, 1}};
    CommandSpec sound = spec_for("sound.mp3", OutputMode::AudioOnly{}, "", "libmp3lame");
    // This must be the same prefix that the generated commands write. If the two differed, the
    // runner would look for the wrong files and the logs would show up in the folder check at the
    // end.
    const std::string prefix = ffmpeg::passlog_prefix(second.output);
    std::vector<Job> jobs = {{ffmpeg::generate_command(first), std::nullopt, 0},
                             {ffmpeg::generate_command(second), prefix, 1},
                             {ffmpeg::generate_command(mixed), std::nullopt, 2},
                             {ffmpeg::generate_command(sound), std::nullopt, 3}};
    auto handle = run(jobs);
    auto events = drain(handle);
    std::vector<std::string> finished;
    // Here each job's index equals its position, which is why an event's index can address this
    // vector directly.
    std::vector<double> last_progress(jobs.size(), -1);
    for (const auto& e : events) {
        if (auto* f = std::get_if<RunEvent::Finished>(&e.value))
            finished.push_back(fmt::format("{} {}", f->index, run_support::outcome_text(f->outcome)));
        if (auto* p = std::get_if<RunEvent::Progress>(&e.value)) {
            EXPECT_GE(p->seconds, last_progress[p->index]) << p->index;
            last_progress[p->index] = p->seconds;
        }
    }
    EXPECT_THAT(finished, testing::ElementsAre("0 ok", "1 ok", "2 ok", "3 ok")) << testing::PrintToString(describe(events));
    for (std::size_t j = 0; j < jobs.size(); ++j) EXPECT_NEAR(last_progress[j], 2.0, 0.1) << j;

    Probed a = probe(second.output), b = probe(mixed.output), c = probe(sound.output);
    EXPECT_THAT(a.streams, testing::ElementsAre("video h264 320x180", "audio aac"));
    EXPECT_NEAR(a.duration, 2.0, 0.05);
    EXPECT_THAT(b.streams, testing::ElementsAre("video h264 320x180", "audio opus"));
    EXPECT_NEAR(b.duration, 2.0, 0.05);
    EXPECT_THAT(c.streams, testing::ElementsAre("audio mp3"));
    EXPECT_NEAR(c.duration, 2.0, 0.05);
    // The first pass wrote its logs under the prefix; the runner removed them after the second.
    std::vector<std::string> left;
    for (const auto& entry : fs::directory_iterator(dir.path())) left.push_back(entry.path().filename().string());
    EXPECT_THAT(left, testing::UnorderedElementsAre("two_pass.mp4", "mixed.mkv", "sound.mp3"));
}

TEST(RealExports, LogsStayWithoutThePrefixOnTheLastPass) {
    // The other half of the removal test: the first pass really wrote logs under that prefix.
    TempDir dir;
    std::string prefix = (dir / "a_passlog").string();
    auto handle = run({{stored({"ffmpeg", "-y", "-i " + quoted(media("plain.mp4")), "-t 00:00:01.000", "-map 0:V:0",
                                "-c:v libx264", "-b:v 300k", "-pass 1", "-passlogfile \"" + prefix + "\"", "-an",
                                "-f null NUL"}),
                        std::nullopt, 0}});
    auto events = describe(drain(handle));
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events[events.size() - 2], "finished 0 ok");
    // ffmpeg appends the stream number and .log to the prefix, and libx264 puts its .mbtree file
    // next to that. If these names changed, the removal tests above could pass without proving
    // anything.
    EXPECT_TRUE(fs::exists(prefix + "-0.log"));
    EXPECT_TRUE(fs::exists(prefix + "-0.log.mbtree"));
}

// The message is compared in full with what follows "failed: ", so it depends on ffmpeg's exact
// wording.
struct FailCase {
    const char* label;
    std::vector<std::string> pieces;  // after "ffmpeg -y"
    std::string message;
};

class FailingCommand : public testing::TestWithParam<FailCase> {};

// The failing job stands between two good ones. The first shows that the run worked up to that
// point, and the third must never start, because a failure ends the queue.
TEST_P(FailingCommand, EndsTheRunWithFfmpegsReason) {
    TempDir dir;
    std::vector<std::string> pieces = {"ffmpeg", "-y"};
    pieces.insert(pieces.end(), GetParam().pieces.begin(), GetParam().pieces.end());
    // The output comes last because ffmpeg applies options to the file that follows them.
    pieces.push_back(quoted(dir / "bad.mp4"));
    std::string ok_job = stored({"ffmpeg", "-y", "-i " + quoted(media("plain.mp4")), "-t 00:00:00.500", "-map 0:a:0",
                                 "-vn", "-c:a libmp3lame", "-b:a 192k", quoted(dir / "ok.mp3")});
    auto handle = run({{ok_job, std::nullopt, 0}, {stored(pieces), std::nullopt, 1}, {ok_job, std::nullopt, 2}});
    auto events = drain(handle);
    auto lines = describe(events);
    ASSERT_GE(lines.size(), 4u);
    EXPECT_THAT(lines, testing::Contains("finished 0 ok"));
    // The failure must be the last thing before "all done", so nothing of the third job can come
    // between them.
    EXPECT_EQ(lines[lines.size() - 2], "finished 1 failed: " + GetParam().message);
    EXPECT_EQ(lines.back(), "all done");
    EXPECT_THAT(lines, testing::Not(testing::Contains("started 2")));
}

// ffmpeg itself prints a memory address after the encoder's name in the brackets. The expected
// text has only [libx264], so the message is the same on every run.
INSTANTIATE_TEST_SUITE_P(
    Cases, FailingCommand,
    testing::Values(
        FailCase{"unknown_option", {"-i " + quoted(media("plain.mp4")), "-bogus_option 1"},
                 "Unrecognized option 'bogus_option'."},
        FailCase{"unknown_encoder_setting", {"-i " + quoted(media("plain.mp4")), "-c:v libx264", "-profile:v main10"},
                 "[libx264] Error setting profile main10."},
        FailCase{"missing_input", {"-i \"/no/such/folder/clip.mp4\""}, "/no/such/folder/clip.mp4: No such file or directory"}),
    [](const testing::TestParamInfo<FailCase>& info) { return std::string(info.param.label); });

// A range past the last frame: ffmpeg ends with exit code 0 and a file
// without frames. MP3 makes ffmpeg say so; H.264 in MP4 or MKV does not.
TEST(RealExports, ARangeWithoutFramesFailsWithOneLine) {
    TempDir dir;
    struct Case {
        const char* name;
        std::vector<std::string> pieces;
    } cases[] = {
        {"mp3", {"-ss 00:00:05.000", "-i " + quoted(media("audio_only.mp3")), "-map 0:a:0", "-c:a libmp3lame",
                 quoted(dir / "empty.mp3")}},
        {"mp4", {"-ss 00:00:09.990", "-i " + quoted(media("fnum.mp4")), "-t 00:00:01.000", "-map 0:v:0",
                 "-c:v libx264", quoted(dir / "empty.mp4")}},
        {"mkv", {"-ss 00:00:09.990", "-i " + quoted(media("fnum.mp4")), "-t 00:00:01.000", "-map 0:v:0",
                 "-c:v libx264", quoted(dir / "empty.mkv")}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> pieces = {"ffmpeg", "-y"};
        pieces.insert(pieces.end(), c.pieces.begin(), c.pieces.end());
        auto handle = run({{stored(pieces), std::nullopt, 0}});
        auto lines = describe(drain(handle));
        ASSERT_GE(lines.size(), 2u);
        // The exit code is 0 in these cases, so the failure has to come from the runner noticing
        // that the output is empty. The message is the same for all three formats, whether ffmpeg
        // mentions it or not.
        EXPECT_EQ(lines[lines.size() - 2], "finished 0 failed: " + std::string(runner::empty_output_message));
    }
}

#ifdef __linux__
// Process ids of this process's children named ffmpeg.
std::vector<int> ffmpeg_children() {
    // Reads /proc/<pid>/stat, whose line begins with the pid, the name in parentheses, the state
    // and the parent's pid. A child that has ended but has not been waited for is still listed, so
    // an empty result also means that the runner has collected its processes.
    std::vector<int> found;
    for (const auto& entry : fs::directory_iterator("/proc")) {
        std::string name = entry.path().filename().string();
        // Only folders with purely numeric names are processes.
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        std::ifstream stat(entry.path() / "stat");
        std::string line;
        std::getline(stat, line);
        // The name may itself contain parentheses, so the last closing one marks its end. A
        // process that vanished after the listing gives an empty line and is skipped.
        auto close = line.rfind(')');
        if (close == std::string::npos) continue;
        // For "42 (ffmpeg) S 17" the parentheses are at 3 and 10, so the name is the 6 characters
        // from 4, and the state starts at 12, two past the closing one.
        std::string comm = line.substr(line.find('(') + 1, close - line.find('(') - 1);
        std::istringstream rest(line.substr(close + 2));
        char state;
        int ppid;
        rest >> state >> ppid;
        if (ppid == getpid() && comm == "ffmpeg") found.push_back(std::stoi(name));
    }
    return found;
}

// The picture is generated, so no clip is needed, and an hour at 25 fps makes 90000 frames: the
// encode should still be running when a test stops it.
std::string long_encode(const fs::path& out) {
    return stored({"ffmpeg", "-y", "-f lavfi", "-i \"testsrc2=s=640x360:r=25:d=3600\"", "-c:v libx264",
                   "-preset ultrafast", quoted(out)});
}

// Waits for the first progress event of the running encode.
bool wait_for_progress(runner::RunHandle& handle, std::vector<std::string>& seen) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (std::chrono::steady_clock::now() < deadline) {
        auto r = handle.try_recv();
        if (r.has_value()) {
            // Events taken here are gone from the handle, so a later drain returns only what came
            // after them.
            seen.push_back(describe(*r.value));
            if (std::holds_alternative<RunEvent::Progress>(r.value->value)) return true;
        } else {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }
    return false;
}

// The second job is there to show that cancelling ends the whole queue and not just the running
// encode: its output file must never appear.
TEST(RealExports, StopDuringALongEncode) {
    TempDir dir;
    auto handle = run({{long_encode(dir / "long.mp4"), std::nullopt, 0}, {long_encode(dir / "next.mp4"), std::nullopt, 1}});
    std::vector<std::string> seen;
    ASSERT_TRUE(wait_for_progress(handle, seen));
    // Proves that the search finds a running ffmpeg, without which the empty result after the stop
    // would mean nothing.
    EXPECT_EQ(ffmpeg_children().size(), 1u);
    handle.cancel();
    auto rest = describe(drain(handle, std::chrono::seconds(30)));
    ASSERT_GE(rest.size(), 2u);
    EXPECT_EQ(rest[rest.size() - 2], "finished 0 stopped");
    EXPECT_EQ(rest.back(), "all done");
    // Checked without waiting: once "all done" has arrived, the process must already be gone.
    EXPECT_THAT(ffmpeg_children(), testing::IsEmpty());
    EXPECT_FALSE(fs::exists(dir / "next.mp4"));
}

TEST(RealExports, DroppingTheHandleStopsALongEncode) {
    TempDir dir;
    {
        auto handle = run({{long_encode(dir / "long.mp4"), std::nullopt, 0}});
        std::vector<std::string> seen;
        ASSERT_TRUE(wait_for_progress(handle, seen));
        ASSERT_EQ(ffmpeg_children().size(), 1u);
    }
    // With the handle gone no event can tell when ffmpeg has ended, so the test polls the process
    // list, for at most 30 s.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!ffmpeg_children().empty() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_THAT(ffmpeg_children(), testing::IsEmpty());
}

// A tiny file system of its own, mounted for the test's life (root only).
class SmallDisk {
public:
    // A failed mount does not throw; it is recorded so that the test can skip itself where it
    // lacks the rights.
    explicit SmallDisk(const fs::path& folder, const char* options) : folder_(folder) {
        fs::create_directories(folder_);
        mounted_ = ::mount("tmpfs", folder_.c_str(), "tmpfs", 0, options) == 0;
        // Read right after the mount, before another call can change errno. It means something
        // only when mounted() is false.
        error_ = errno;
    }
    ~SmallDisk() {
        // MNT_DETACH takes the mount out of the folder tree at once, even if something still has a
        // file open on it.
        if (mounted_) ::umount2(folder_.c_str(), MNT_DETACH);
    }
    bool mounted() const { return mounted_; }
    int error() const { return error_; }

private:
    fs::path folder_;
    bool mounted_ = false;
    int error_ = 0;
};

// ffmpeg reports the trailer it could not write and still exits with 0;
// the file it leaves has no index, so the export is a failure.
TEST(RealExports, AFullDiskAtTheTrailerFailsTheExport) {
    TempDir dir;
    // Declared after dir and therefore destroyed before it, so the disk is unmounted by the time
    // the temporary folder is cleaned up.
    SmallDisk disk(dir / "small", "size=32k");
    if (!disk.mounted()) GTEST_SKIP() << "no tmpfs could be mounted (errno " << disk.error() << ")";
    for (const char* extension : {"mp4", "mkv"}) {
        SCOPED_TRACE(extension);
        const fs::path out = dir / "small" / (std::string("clip.") + extension);
        auto handle = run({{stored({"ffmpeg", "-y", "-f lavfi", "-i \"testsrc=s=640x480:r=25:d=10\"", "-c:v libx264",
                                    quoted(out)}),
                            std::nullopt, 0}});
        auto lines = describe(drain(handle));
        ASSERT_GE(lines.size(), 2u);
        EXPECT_EQ(lines[lines.size() - 2],
                  "finished 0 failed: The disk is full, so " + out.string() + " could not be finished");
        // Frees the space again; otherwise the MKV turn would start on a disk already filled by
        // the MP4.
        fs::remove(out);
    }
}
#endif

}  // namespace
