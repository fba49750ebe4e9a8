/*
 * Exercises the queue runner from outside with real child processes: jobs go in as command lines,
 * most of them for a small scripted tool, and events come back through the handle. The usual path
 * is run(), then drain(), then describe(), which turns the event sequence into text lines to
 * compare. Where a test needs a live child before it cancels, moves or drops the handle, it first
 * waits for the pid that the child writes to a file. The waiting loops have deadlines, so a hung
 * run fails its test rather than blocking it.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "run_support.hpp"
#include "engine/runner/queue.hpp"
#include "test_support.hpp"

namespace {

namespace fs = std::filesystem;
using run_support::describe;
using run_support::drain;
using runner::Job;
using testing::ElementsAre;
using testing::ElementsAreArray;
using testing_support::TempDir;

// Quoted, so that a tool path with spaces stays one argument when the runner splits the command.
std::string fake() { return "\"" + testing_support::tool("fake_tool").string() + "\""; }

// Starts a run with a context of its own, unless the test passes one in to look at its references
// or repaint counts afterwards.
runner::RunHandle run(std::vector<Job> jobs, std::optional<std::string> ffmpeg_path = std::nullopt,
                      std::shared_ptr<testing_support::FakeContext> context = nullptr) {
    if (!context) context = std::make_shared<testing_support::FakeContext>();
    return runner::start(std::move(jobs), std::move(ffmpeg_path), context);
}

TEST(QueueRunner, EmptyListGivesOnlyAllDone) {
    auto handle = run({});
    EXPECT_THAT(describe(drain(handle)), ElementsAre("all done"));
}

// The first status line becomes "progress 7 1.5 2"; the second has no usable time and gives no
// event; the third has a time of 2 seconds but no speed. The bare 0xFF byte is not valid UTF-8 and
// comes out as U+FFFD.
TEST(QueueRunner, StandardErrorSplitsAtCarriageReturnAndLineFeed) {
    // Status lines end in CR, the last in LF; message lines may end in CR LF; blank lines make nothing.
    std::string stderr_bytes =
        "hello\r\n"
        "frame=  1 time=00:00:01.50 bitrate=N/A speed= 2x\r"
        "frame=  2 time=N/A speed=N/A\r"
        "size=  10kB time=00:00:02.00 speed=N/A\r\n"
        "\r\r\n   \n"
        "Stra\xC3\x9F" "e \xFF end\n"
        "last line without end";
    // Hex digits carry the CR, LF and invalid UTF-8 bytes through the command line unchanged.
    std::string hex;
    for (unsigned char c : stderr_bytes) hex += fmt::format("{:02x}", c);
    auto handle = run({Job{fake() + " errhex:" + hex + " exit:0", std::nullopt, 7}});
    EXPECT_THAT(describe(drain(handle)),
                ElementsAre("started 7", "log hello", "progress 7 1.5 2", "progress 7 2", "log Stra\xC3\x9F" "e \xEF\xBF\xBD end",
                            "log last line without end", "finished 7 ok", "all done"));
}

// The 20000 characters are expected as a single log event. With started, finished and all done
// that makes four; a line cut at a read boundary would add more.
TEST(QueueRunner, LongLinesAcrossReadBuffersStayWhole) {
    auto handle = run({Job{fake() + " errn:20000 err:\n exit:0", std::nullopt, 0}});
    auto events = drain(handle);
    ASSERT_EQ(events.size(), 4u);
    auto* log = std::get_if<runner::RunEvent::Log>(&events[1].value);
    ASSERT_NE(log, nullptr);
    EXPECT_EQ(log->line, std::string(20000, 'x'));
}

// One way for the first of two jobs to end. The label becomes part of the test's name, so it must
// be unique and hold nothing but letters, digits and underscores.
struct EndCase {
    const char* label;
    std::string arguments;  // after the fake tool
    std::vector<std::string> events;
};

class EndTable : public testing::TestWithParam<EndCase> {};

// The second job shows whether the queue went on: its events are expected after a first job that
// ended ok, and must be missing after a failure.
TEST_P(EndTable, HowAJobEnds) {
    auto handle = run({Job{fake() + " " + GetParam().arguments, std::nullopt, 1},
                       Job{fake() + " exit:0", std::nullopt, 2}});
    EXPECT_THAT(describe(drain(handle)), ElementsAreArray(GetParam().events));
}

// Which reason wins for a failed job: an error line comes before the exit code or signal, with the
// address in "[libx264 @ 0x55d0]" taken out; failing that, the last message line unless it is
// indented; failing that, the exit status. Lines about a failed trailer or close turn even exit
// code 0 into a failure. The path in them may hold a colon and a space itself, as "/m/a: b.mkv"
// does.
INSTANTIATE_TEST_SUITE_P(
    Cases, EndTable,
    testing::Values(
        EndCase{"writes_nothing", "exit:0", {"started 1", "finished 1 ok", "started 2", "finished 2 ok", "all done"}},
        EndCase{"silent_failure", "exit:3", {"started 1", "finished 1 failed: exited with exit code: 3", "all done"}},
        EndCase{"killed_by_signal", "signal:9",
                {"started 1", "finished 1 failed: terminated by signal 9", "all done"}},
        EndCase{"crash_after_an_error_line", "\"err:[libx264 @ 0x55d0] Error setting profile main10.\n\" signal:11",
                {"started 1", "log [libx264 @ 0x55d0] Error setting profile main10.",
                 "finished 1 failed: [libx264] Error setting profile main10.", "all done"}},
        EndCase{"indented_message_only", "\"err:    indented detail\n\" exit:1",
                {"started 1", "log     indented detail", "finished 1 failed: exited with exit code: 1", "all done"}},
        // ffmpeg exits with 0 after a failed trailer or close.
        EndCase{"full_disk_at_the_trailer",
                "\"err:Error writing trailer of /m/out.mp4: No space left on device\n\" "
                "\"err:Error closing file /m/out.mp4: No space left on device\n\" exit:0",
                {"started 1", "log Error writing trailer of /m/out.mp4: No space left on device",
                 "log Error closing file /m/out.mp4: No space left on device",
                 "finished 1 failed: The disk is full, so /m/out.mp4 could not be finished", "all done"}},
        EndCase{"other_error_at_close", "\"err:Error closing file /m/a: b.mkv: Input/output error\n\" exit:0",
                {"started 1", "log Error closing file /m/a: b.mkv: Input/output error",
                 "finished 1 failed: Could not finish writing /m/a: b.mkv: Input/output error", "all done"}},
        EndCase{"last_message_line_when_no_needle", "\"err:first\nsomething went sideways\n\" exit:1",
                {"started 1", "log first", "log something went sideways",
                 "finished 1 failed: something went sideways", "all done"}}),
    [](const testing::TestParamInfo<EndCase>& info) { return std::string(info.param.label); });

// A command that cannot start still gets its started and finished events, and the failure ends the
// queue, so job 5 does not appear. Line continuations and blanks by themselves count as an empty
// command.
TEST(QueueRunner, CommandsThatCannotRun) {
    struct Case {
        std::string command;
        std::string outcome;
    };
    std::vector<Case> cases = {
        {"", "failed: The command is empty"},
        {" \\\n  \\\r\n  ", "failed: The command is empty"},
        {"/no/such/program -y", "failed: Could not start /no/such/program: No such file or directory (os error 2)"},
    };
    for (const Case& c : cases) {
        auto handle = run({Job{c.command, std::nullopt, 4}, Job{fake(), std::nullopt, 5}});
        EXPECT_THAT(describe(drain(handle)), ElementsAre("started 4", "finished 4 " + c.outcome, "all done"))
            << c.command;
    }
}

// Exit code 0 is not enough: the output named in the ffmpeg command must have been written by this
// run and hold data. The null muxer and the null device are exempt, as neither leaves a file to
// look at.
TEST(QueueRunner, ARunThatEndsWellMustHaveWrittenItsOutput) {
    TempDir dir;
    const std::string out = (dir / "out.mp4").string();
    const std::string stale = (dir / "stale.mp4").string();
    // This file exists and has content before the run, so a check for existence alone would pass;
    // the runner has to notice that it was left untouched.
    testing_support::write_file(stale, "an earlier export");
    const std::string fake_ffmpeg = testing_support::tool("fake_tool").string();
    struct Case {
        const char* what;
        std::string program;  // the ffmpeg the command runs
        std::string steps;    // of the fake tool
        std::string command;
        std::string outcome;
    };
    const Case cases[] = {
        {"a program that is not ffmpeg", "/bin/true", "", "ffmpeg -y -i in.mp4 \"" + out + "\"",
         "failed: The run ended without writing " + out},
        {"an earlier file left in place", "/bin/true", "", "ffmpeg -y -i in.mp4 \"" + stale + "\"",
         "failed: The run ended without writing " + stale},
        {"an empty file", fake_ffmpeg, "stdinto:" + out, "ffmpeg -y -i in.mp4 \"" + out + "\"",
         "failed: The run left " + out + " empty"},
        {"a file written", fake_ffmpeg, "record:" + out, "ffmpeg -y -i in.mp4 \"" + out + "\"", "ok"},
        // A first pass into the null muxer writes no file.
        {"a first pass", "/bin/true", "", "ffmpeg -y -i in.mp4 -pass 1 -an -f null NUL", "ok"},
        {"the null device", "/bin/true", "", "ffmpeg -y -i in.mp4 -f mp4 /dev/null", "ok"},
    };
    for (const Case& c : cases) {
        // The cases share this path, so a file from the case before would spoil the next one.
        fs::remove(out);
        // The command line has to look like a real ffmpeg call, so the fake tool gets its steps
        // through the environment. The variable must stay set until the child has started, which
        // draining the run within its scope ensures.
        testing_support::ScopedEnv steps("FAKE_TOOL_STEPS", c.steps.c_str());
        auto handle = run({Job{c.command, std::nullopt, 1}}, c.program);
        EXPECT_THAT(describe(drain(handle)), ElementsAre("started 1", "finished 1 " + c.outcome, "all done")) << c.what;
    }
}

// The configured program replaces a first word that is exactly "ffmpeg". Here it is the fake tool,
// so "log resolved" proves the replacement; FFMPEG_NOT_A_TOOL is used as written and cannot start.
TEST(QueueRunner, OnlyTheExactNameFfmpegIsResolved) {
    std::string configured = testing_support::tool("fake_tool").string();
    auto resolved = run({Job{"ffmpeg \\\n  err:resolved \\\n  exit:0", std::nullopt, 0}}, configured);
    EXPECT_THAT(describe(drain(resolved)), ElementsAre("started 0", "log resolved", "finished 0 ok", "all done"));

    auto capitals = run({Job{"FFMPEG_NOT_A_TOOL err:x", std::nullopt, 0}}, configured);
    auto events = describe(drain(capitals));
    ASSERT_EQ(events.size(), 3u);
    // Compared up to the colon alone, as the system's own error text follows it.
    EXPECT_THAT(events[1], testing::StartsWith("finished 0 failed: Could not start FFMPEG_NOT_A_TOOL: "));
}

// The logs go after a job that succeeds and carries a prefix. After exit code 1, or without a
// prefix, both files stay.
TEST(QueueRunner, SuccessfulLastPassRemovesItsLogsBeforeFinished) {
    struct Case {
        std::string arguments;
        bool with_prefix;
        bool logs_remain;
    };
    std::vector<Case> cases = {{"exit:0", true, false}, {"exit:1", true, true}, {"exit:0", false, true}};
    for (const Case& c : cases) {
        TempDir dir;
        std::string prefix = (dir / "clip_passlog").string();
        testing_support::write_file(prefix + "-0.log", "x");
        testing_support::write_file(prefix + "-0.log.mbtree", "x");
        auto handle = run({Job{fake() + " " + c.arguments,
                               c.with_prefix ? std::optional<std::string>(prefix) : std::nullopt, 0}});
        // Polls by hand instead of calling drain(), which returns at all done and would let a
        // deletion made after Finished pass unnoticed. Events before Finished are thrown away.
        auto received = [&] {
            auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
            while (std::chrono::steady_clock::now() < deadline) {
                auto r = handle.try_recv();
                if (r.has_value() && std::holds_alternative<runner::RunEvent::Finished>(r.value->value)) return true;
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
            return false;
        }();
        ASSERT_TRUE(received);
        // Checked as soon as Finished arrives: the deletion comes before it.
        EXPECT_EQ(fs::exists(prefix + "-0.log"), c.logs_remain) << c.arguments;
        EXPECT_EQ(fs::exists(prefix + "-0.log.mbtree"), c.logs_remain) << c.arguments;
    }
}

bool process_gone(int pid) { return !testing_support::process_running(pid); }

// Waits until the child has written its pid, which also shows that it got as far as running its
// steps. Gives -1 after 30 seconds, so callers check for a pid above 0 before they use it.
int read_pid(const fs::path& file) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (std::chrono::steady_clock::now() < deadline) {
        std::string text = testing_support::read_file(file);
        if (!text.empty()) return std::stoi(text);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return -1;
}

// The first job ends by itself, the second is stopped while it hangs, and the third must not
// appear at all: a stop ends the whole queue, not just the running job.
TEST(QueueRunner, StopKillsTheRunningChildAndEndsTheRun) {
    TempDir dir;
    auto handle = run({Job{fake() + " exit:0", std::nullopt, 0},
                       Job{fake() + " \"pid:" + (dir / "pid").string() + "\" err:running hang", std::nullopt, 1},
                       Job{fake() + " exit:0", std::nullopt, 2}});
    int pid = read_pid(dir / "pid");
    ASSERT_GT(pid, 0);
    EXPECT_FALSE(handle.is_cancelling());
    handle.cancel();
    EXPECT_TRUE(handle.is_cancelling());
    handle.cancel();  // again: harmless
    auto events = describe(drain(handle, std::chrono::seconds(30)));
    EXPECT_THAT(events, ElementsAre("started 0", "finished 0 ok", "started 1", "log running", "finished 1 stopped",
                                    "all done"));
    EXPECT_TRUE(process_gone(pid));  // killed and reaped by the runner
    handle.cancel();                 // after the end: harmless
}

TEST(QueueRunner, DroppingTheHandleKillsTheChild) {
    TempDir dir;
    auto context = std::make_shared<testing_support::FakeContext>();
    int pid;
    {
        // The handle lives in this inner block alone, so leaving the block destroys it without a
        // call to cancel().
        auto handle = run({Job{fake() + " \"pid:" + (dir / "pid").string() + "\" hang", std::nullopt, 0}},
                          std::nullopt, context);
        pid = read_pid(dir / "pid");
        ASSERT_GT(pid, 0);
    }
    // The child may end a little after the handle is gone, hence the polling. Both loops below
    // share this one deadline.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!process_gone(pid) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    EXPECT_TRUE(process_gone(pid));
    // The thread lets go of the context once it has ended.
    while (context.use_count() > 1 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    // One reference means that the test's own is the last.
    EXPECT_EQ(context.use_count(), 1);
}

// The handle passes through two others and back while the child is still busy. At the end of the
// block the two emptied handles are destroyed, and neither may cancel the run: the child must
// still get to log "survived".
TEST(QueueRunner, MovedFromHandleStopsNothing) {
    TempDir dir;
    auto handle = run({Job{fake() + " \"pid:" + (dir / "pid").string() + "\" sleep:300 err:survived exit:0",
                           std::nullopt, 0}});
    int pid = read_pid(dir / "pid");
    ASSERT_GT(pid, 0);
    {
        runner::RunHandle moved = std::move(handle);
        runner::RunHandle target = std::move(moved);
        handle = std::move(target);
    }
    EXPECT_FALSE(handle.is_cancelling());
    EXPECT_THAT(describe(drain(handle, std::chrono::seconds(30))),
                ElementsAre("started 0", "log survived", "finished 0 ok", "all done"));
}

TEST(QueueRunner, StopRacingWithStartAlwaysEndsTheRun) {
    // Whatever the moment of the stop, the run ends: a child started just after
    // the stop flag was set is killed when it is stored.
    for (int i = 0; i < 40; ++i) {
        // Both jobs would hang for good, so the run can end through the stop alone.
        auto handle = run({Job{fake() + " hang", std::nullopt, 0}, Job{fake() + " hang", std::nullopt, 1}});
        // Delays from 0 to 1950 microseconds in steps of 50 spread the stop over different moments
        // around the child's start.
        std::this_thread::sleep_for(std::chrono::microseconds(i * 50));
        handle.cancel();
        auto events = describe(drain(handle, std::chrono::seconds(30)));
        // Guards the index below: with fewer than two events, size() - 2 would wrap around.
        ASSERT_GE(events.size(), 2u) << i;
        // The outcome of job 0 stands right before the end, so job 1 was not started after the
        // stop.
        EXPECT_EQ(events[events.size() - 2], "finished 0 stopped") << i;
        EXPECT_EQ(events.back(), "all done") << i;
    }
}

// What ffmpeg streams during one export: message lines and status lines.
std::string streamed_stderr(int lines) {
    // Each round is one log line ended by LF and one status line ended by CR, so 40 rounds make 80
    // events. The seconds wrap at 60 to stay a valid time.
    std::string bytes;
    for (int i = 0; i < lines; ++i)
        bytes += fmt::format("message {}\nframe={} time=00:00:{:02}.00 bitrate=N/A speed=1x\r", i, i, i % 60);
    std::string hex;
    for (unsigned char c : bytes) hex += fmt::format("{:02x}", c);
    return fake() + " errhex:" + hex;
}

TEST(QueueRunner, OnlyStartsAndEndsWakeTheInterface) {
    // Log lines and progress wait for the update loop's own wake-up; a
    // frame each would draw dozens of frames per export.
    struct Case {
        const char* what;
        std::vector<std::string> commands;
        std::size_t events;  // all delivered, none lost for want of a wake
        int wakes;
    };
    // 40 rounds give 40 log and 40 progress events; started, finished and all done bring that to
    // 83, and these three are the ones that wake the interface. A second job adds two events and
    // two wakes, 85 and 5. After a failure it does not start, so the numbers stay at 83 and 3.
    const Case cases[] = {
        {"one streaming job", {streamed_stderr(40) + " exit:0"}, 83, 3},
        {"a streaming job, then a silent one", {streamed_stderr(40) + " exit:0", fake() + " exit:0"}, 85, 5},
        {"a streaming job that fails", {streamed_stderr(40) + " exit:1", fake() + " exit:0"}, 83, 3},
    };
    for (const Case& c : cases) {
        auto context = std::make_shared<testing_support::FakeContext>();
        std::vector<Job> jobs;
        // The size before the push serves as the job's index: 0, then 1.
        for (const std::string& command : c.commands) jobs.push_back(Job{command, std::nullopt, jobs.size()});
        auto handle = run(std::move(jobs), std::nullopt, context);
        EXPECT_EQ(drain(handle).size(), c.events) << c.what;
        // The run's thread can still hold the context when all done arrives; once it has let go,
        // the repaint count is final.
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (context.use_count() > 1 && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        EXPECT_EQ(context->repaints.load(), c.wakes) << c.what;
        EXPECT_EQ(context->delayed_repaints.load(), 0) << c.what;
    }
}

TEST(QueueRunner, TheNextJobStartsWithoutWaitingForTheInterface) {
    // Nobody takes the events or draws a frame: the second job starts anyway.
    TempDir dir;
    auto handle = run({Job{streamed_stderr(40) + " exit:0", std::nullopt, 0},
                       Job{fake() + " \"pid:" + (dir / "pid").string() + "\" exit:0", std::nullopt, 1}});
    // No event has been taken at this point, so the pid shows that job 1 started while those of
    // job 0 were still waiting.
    EXPECT_GT(read_pid(dir / "pid"), 0);
    EXPECT_EQ(describe(drain(handle)).back(), "all done");
}

}  // namespace
