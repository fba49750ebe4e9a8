/*
 * Starts child processes through the media layer and checks what comes back: captured streams,
 * exit status, error kinds and their texts. Most tests script a helper program, fake_tool, with
 * steps that write, sleep, hang or die by a signal. Two levels are covered: output_within gives
 * the raw result or a RunError, and run_tool reduces that to the output text or an error string.
 * Some tests let the child record its process id in a temporary folder, so that they can look for
 * the process after the run has returned.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <optional>
#include <thread>
#include <vector>

#include "engine/media/media.hpp"
#include "test_support.hpp"
#include "base/text.hpp"

namespace {

using testing_support::read_file;
using testing_support::ScopedEnv;
using testing_support::TempDir;
using testing_support::tool;

// Each string becomes one argument, and fake_tool acts on them in order: "out:to out", "err:to
// err", "out:!", "exit:7" leave "to out!" on standard output, "to err" on standard error and
// status 7. Starting from tool_command means that just the arguments differ from what it sets up.
media::ProcessDescription fake(std::vector<std::string> steps) {
    auto description = media::tool_command(tool("fake_tool"));
    description.args = std::move(steps);
    return description;
}

// A configured path comes back untouched, without a check that it exists, so a wrong setting shows
// up as a spawn error and is not silently replaced by another tool. An empty string counts as no
// setting, just like nullopt.
TEST(ResolveTool, ConfiguredPathIsUsedAsGivenAndEmptyMeansNone) {
    EXPECT_EQ(media::resolve_tool("ffmpeg", std::string("relative/ff mpeg")), std::filesystem::path("relative/ff mpeg"));
    EXPECT_EQ(media::resolve_tool("ffprobe", std::string("/no/such/ffprobe")), std::filesystem::path("/no/such/ffprobe"));
    // Nothing named ffmpeg sits beside the test programs, so the bare name is searched at spawn.
    EXPECT_EQ(media::resolve_tool("ffmpeg", std::string()), std::filesystem::path("ffmpeg"));
    EXPECT_EQ(media::resolve_tool("ffprobe", std::nullopt), std::filesystem::path("ffprobe"));
}

TEST(ToolCommand, HidesTheWindowAndSetsNothingElse) {
    auto description = media::tool_command("/usr/bin/ffmpeg");
    EXPECT_EQ(description.program, "/usr/bin/ffmpeg");
    EXPECT_EQ(description.creation_flags, platform::CREATE_NO_WINDOW);
    EXPECT_TRUE(description.args.empty());
    EXPECT_TRUE(description.env_add.empty());
    // The description leaves standard input inherited. It is the run in output_within that has to
    // replace it, as StandardInputIsTheNullDevice checks.
    EXPECT_EQ(description.stdin_mode, platform::Stdio::Inherit);
}

TEST(OutputWithin, ReturnsBothStreamsAndTheExitCode) {
    auto run = media::output_within(fake({"out:to out", "err:to err", "out:!", "exit:7"}));
    ASSERT_TRUE(run) << run.error().text();
    EXPECT_EQ(run->stdout_bytes, "to out!");
    EXPECT_EQ(run->stderr_bytes, "to err");
    EXPECT_EQ(run->status, 7);
    EXPECT_TRUE(run->exit.exited);
}

// An ordinary pipe holds far less than a megabyte. A runner that read standard output to its end
// before touching standard error would deadlock here, with the child blocked on its write and its
// standard output still open.
TEST(OutputWithin, MegabyteOnStderrAloneComesBackWhole) {
    const std::size_t size = 1024 * 1024;
    auto run = media::output_within(fake({"errn:" + std::to_string(size)}));
    ASSERT_TRUE(run) << run.error().text();
    EXPECT_EQ(run->status, 0);
    EXPECT_EQ(run->stdout_bytes, "");
    EXPECT_EQ(run->stderr_bytes, std::string(size, 'x'));
}

TEST(OutputWithin, BothStreamsLargeAtOnce) {
    const std::size_t size = 3 * 1024 * 1024;
    auto n = std::to_string(size);
    // Output, error, output: whichever stream a runner drained first, the child would block on the
    // other one, so both must be read at the same time. Standard output ends up with two portions
    // of 3 MiB, standard error with one.
    auto run = media::output_within(fake({"outn:" + n, "errn:" + n, "outn:" + n}));
    ASSERT_TRUE(run) << run.error().text();
    EXPECT_EQ(run->stdout_bytes.size(), 2 * size);
    EXPECT_EQ(run->stderr_bytes.size(), size);
}

// A child that inherited the terminal could block on it or swallow input meant for the parent.
// With the null device the stdin step meets end of file at once, and "end" is all that is written.
TEST(OutputWithin, StandardInputIsTheNullDevice) {
    auto run = media::output_within(fake({"stdin", "out:end"}));
    ASSERT_TRUE(run) << run.error().text();
    EXPECT_EQ(run->stdout_bytes, "end");
}

TEST(OutputWithin, TheLimitIsTwentySeconds) {
    EXPECT_EQ(media::tool_time_limit, std::chrono::seconds(20));
    // The seconds in the text come from the limit stored in the error, so a run with its own limit
    // reports that one, as the next test sees with 1 s.
    media::RunError timeout{media::RunError::Kind::Timeout, {}, media::tool_time_limit};
    EXPECT_EQ(timeout.text(), "no answer after 20 s");
}

TEST(OutputWithin, HangingChildIsKilledAtTheLimitAndReaped) {
    TempDir dir;
    auto pid_file = dir / "pid";
    // The pid step comes before the hang, so the id is already on disk when the limit strikes. The
    // "partial" text is not handed back, because a timeout yields an error in place of a result.
    auto run = media::output_within(fake({"pid:" + pid_file.string(), "out:partial", "hang"}), std::chrono::seconds(1));
    ASSERT_FALSE(run);
    EXPECT_EQ(run.error().kind, media::RunError::Kind::Timeout);
    EXPECT_EQ(run.error().text(), "no answer after 1 s");
    auto pid = text::parse_signed(read_file(pid_file));
    ASSERT_TRUE(pid);
    // Killed and waited for: not even a zombie is left.
    EXPECT_FALSE(testing_support::process_running(*pid));
}

// A query's output is capped: past it the child is stopped and the run fails.
TEST(OutputWithin, OutputPastTheCapStopsTheRun) {
    // Exactly the limit is still accepted and one byte more is not. Each stream has its own error
    // kind, so a caller can tell which of them overflowed.
    const std::string cap = std::to_string(media::tool_output_limit);
    const std::string past = std::to_string(media::tool_output_limit + 1);
    struct Case {
        std::vector<std::string> steps;
        std::optional<media::RunError::Kind> error;
    } cases[] = {
        {{"outn:" + cap}, std::nullopt},
        {{"errn:" + cap}, std::nullopt},
        {{"outn:" + past}, media::RunError::Kind::TooMuchOutput},
        {{"errn:" + past}, media::RunError::Kind::TooMuchErrorOutput},
        // A tool that writes without end (and would go on for ever).
        {{"outn:" + past, "hang"}, media::RunError::Kind::TooMuchOutput},
    };
    for (const auto& c : cases) {
        TempDir dir;
        auto pid_file = dir / "pid";
        // The id must be written first, since an overflowing child is stopped before it gets past
        // its output step.
        std::vector<std::string> steps = {"pid:" + pid_file.string()};
        steps.insert(steps.end(), c.steps.begin(), c.steps.end());
        // Far above the usual limit, so that a slow machine moving this much data does not turn
        // the expected result into a timeout.
        auto run = media::output_within(fake(steps), std::chrono::seconds(120));
        const std::string name = c.steps.front();
        if (!c.error) {
            ASSERT_TRUE(run) << name << ": " << run.error().text();
            // The other stream is empty in these rows, so the sum is the size of the one that was
            // written.
            EXPECT_EQ(run->stdout_bytes.size() + run->stderr_bytes.size(), media::tool_output_limit) << name;
            continue;
        }
        ASSERT_FALSE(run) << name;
        EXPECT_EQ(run.error().kind, *c.error) << name;
        auto pid = text::parse_signed(read_file(pid_file));
        ASSERT_TRUE(pid);
        EXPECT_FALSE(testing_support::process_running(*pid)) << name << ": the writer was left running";
    }
    auto query = media::run_tool(tool("fake_tool"), "outn:" + past);
    ASSERT_FALSE(query);
    EXPECT_EQ(query.error(), "wrote more than 64 MiB of output, so it was stopped");
}

// ffprobe that exits while a child it started keeps the pipes open: the
// limit covers reading them too.
TEST(OutputWithin, AGrandchildHoldingThePipesDoesNotOutlastTheLimit) {
    TempDir dir;
    auto pid_file = dir / "pid";
    // The steps after daemon are carried out by the grandchild: it records its own id, then sleeps
    // 30 s with the pipes open, far beyond the limit of 1 s.
    auto run = media::output_within(fake({"out:early", "daemon", "pid:" + pid_file.string(), "sleep:30000"}),
                                    std::chrono::seconds(1));
    ASSERT_FALSE(run) << "waited for the grandchild to let go of the pipes";
    EXPECT_EQ(run.error().kind, media::RunError::Kind::Timeout);
    EXPECT_EQ(run.error().text(), "no answer after 1 s");
    std::optional<std::int64_t> pid;
    // The grandchild runs on independently of the finished run, so its id may not be written yet.
    // The loop waits up to 500 times 10 ms, about 5 s.
    for (int i = 0; i < 500 && !pid; ++i) {
        pid = text::parse_signed(read_file(pid_file));
        if (!pid) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_TRUE(pid);
    // The limit does not end the grandchild, so the test does, or it would sleep on after the
    // test.
    testing_support::kill_process(*pid);
}

// The child was started, read and waited for, so output_within succeeds and keeps what was written
// before the signal. The death shows in the exit status alone, which callers must check. run_tool
// does check it and returns an error.
TEST(OutputWithin, SignalDeathIsAFailure) {
    auto run = media::output_within(fake({"out:before", "signal:9"}));
    ASSERT_TRUE(run) << run.error().text();
    EXPECT_FALSE(run->exit.success());
    EXPECT_NE(run->status, 0);
    EXPECT_EQ(run->stdout_bytes, "before");
    EXPECT_EQ(media::exit_status_text(run->exit), "terminated by signal 9");

    auto query = media::run_tool(tool("fake_tool"), "signal:6");
    ASSERT_FALSE(query);
    EXPECT_EQ(query.error(), "terminated by signal 6");
}

// A name with a slash is taken as a path and brings back the system's own error. A bare name, or
// an empty one, goes through the search and ends in the fixed text "program not found".
TEST(OutputWithin, MissingProgramsAreSpawnErrors) {
    TempDir dir;
    struct Case {
        std::string program;
        std::string text;
    } cases[] = {
        {"/no/such/folder/ffprobe", "No such file or directory (os error 2)"},
        {dir.path().string(), "Permission denied (os error 13)"},  // a folder
        {"tolvanek-no-such-program", "program not found"},
        {"", "program not found"},
    };
    for (const auto& c : cases) {
        auto run = media::output_within(media::tool_command(c.program));
        ASSERT_FALSE(run) << c.program;
        EXPECT_EQ(run.error().kind, media::RunError::Kind::Spawn) << c.program;
        EXPECT_EQ(run.error().text(), c.text) << c.program;
        auto query = media::run_tool(c.program, "-version");
        ASSERT_FALSE(query);
        EXPECT_EQ(query.error(), c.text);
    }
}

TEST(OutputWithin, TheWorkingFolderIsNeverSearched) {
    TempDir dir;
    const std::string name = "tolvanek-cwd-only-tool";
    std::filesystem::copy_file(tool("fake_tool"), dir / name);
    auto old_cwd = std::filesystem::current_path();
    std::filesystem::current_path(dir.path());
    // Puts the working folder back even when a failed assertion leaves the test early. It is
    // declared after dir and so destroyed before it, which means the process has left the folder
    // by the time dir goes away.
    struct Restore {
        std::filesystem::path cwd;
        ~Restore() { std::filesystem::current_path(cwd); }
    } restore{old_cwd};
    auto path = platform::env("PATH").value_or("/usr/bin");
    // Empty and relative entries both stand for the working folder in a shell.
    for (const std::string& entries : {path + ":", ":" + path, ".:" + path, path}) {
        ScopedEnv env("PATH", entries.c_str());
        auto run = media::output_within(media::tool_command(name));
        ASSERT_FALSE(run) << entries;
        EXPECT_EQ(run.error().text(), "program not found") << entries;
    }
    // The same program on PATH is found.
    ScopedEnv env("PATH", (dir.path().string() + ":" + path).c_str());
    // This run shows that the copy can be executed, so the failures in the loop come from the
    // search and not from a broken file.
    auto run = media::output_within(media::tool_command(name));
    ASSERT_TRUE(run) << run.error().text();
}

TEST(RunTool, PassesExactlyHideBannerAndTheArgumentWithTheEnvironmentUnchanged) {
    TempDir dir;
    auto record = dir / "record";
    ScopedEnv marker("TOLVANEK_TEST_MARKER", "a b=c");
    auto out = media::run_tool(tool("fake_tool"), "record:" + record.string());
    ASSERT_TRUE(out) << out.error();
    const std::string recorded = read_file(record);
    auto lines = text::split_lines(recorded);
    // Stops the test before the fixed indexes below could reach past the end of a short record.
    ASSERT_GE(lines.size(), 5u);
    EXPECT_EQ(lines[0], "argv");
    EXPECT_EQ(lines[2], "-hide_banner");
    EXPECT_EQ(lines[3], "record:" + record.string());
    EXPECT_EQ(lines[4], "env");
    EXPECT_THAT(lines, testing::Contains("TOLVANEK_TEST_MARKER=a b=c"));
}

// Bytes that are not valid UTF-8 become U+FFFD one by one: 41 ff 42 c0 af 43 gives A, one mark, B,
// two marks, C. Standard error is not part of the result, so a tool that writes there and exits
// with 0 yields an empty text.
TEST(RunTool, OutcomesTable) {
    struct Case {
        std::string argument;
        bool ok;
        std::string text;
    } cases[] = {
        {"out:plain", true, "plain"},
        {"outhex:41ff42c0af43", true, "A\xEF\xBF\xBD" "B\xEF\xBF\xBD\xEF\xBF\xBD" "C"},
        {"exit:1", false, "exited with exit code: 1"},
        {"exit:255", false, "exited with exit code: 255"},
        {"signal:11", false, "terminated by signal 11"},  // never "exited with terminated by …"
        {"err:only on stderr", true, ""},
    };
    for (const auto& c : cases) {
        auto out = media::run_tool(tool("fake_tool"), c.argument);
        ASSERT_EQ(out.ok(), c.ok) << c.argument;
        EXPECT_EQ(c.ok ? out.value() : out.error(), c.text) << c.argument;
    }
}

// Codes that are negative as an int are printed as eight hex digits, the usual form for Windows
// status values: -1 becomes 0xffffffff. Small codes stay decimal. When the first field is false,
// the signal in the third is reported and the code is ignored.
TEST(ExitStatusText, Table) {
    struct Case {
        platform::ExitStatus status;
        std::string text;
    } cases[] = {
        {{true, 0, 0}, "exit code: 0"},
        {{true, 1, 0}, "exit code: 1"},
        {{true, static_cast<int>(0xc0000005u), 0}, "exit code: 0xc0000005"},
        {{true, -1, 0}, "exit code: 0xffffffff"},
        {{false, 0, 9}, "terminated by signal 9"},
    };
    for (const auto& c : cases) EXPECT_EQ(media::exit_status_text(c.status), c.text);
}

// A spawn error is the bare system text, while a failed wait gets a prefix, since by then the
// program had already started.
TEST(RunError, Texts) {
    EXPECT_EQ((media::RunError{media::RunError::Kind::Spawn, platform::OsError::from_code(2), {}}).text(),
              "No such file or directory (os error 2)");
    EXPECT_EQ((media::RunError{media::RunError::Kind::Wait, platform::OsError::from_code(10), {}}).text(),
              "couldn't wait for it: No child processes (os error 10)");
}

// A pipe end leaked into another child keeps that pipe open until the other
// child ends, so the quick runs would wait for the long children.
TEST(OutputWithin, QuickRunsDoNotWaitForLongChildren) {
    auto long_child = [] {
        platform::ProcessSpec spec = fake({"sleep:10000"});
        spec.stdin_mode = platform::Stdio::Pipe;
        spec.stdout_mode = platform::Stdio::Pipe;
        spec.stderr_mode = platform::Stdio::Pipe;
        auto child = platform::Child::spawn(spec);
        EXPECT_TRUE(child);
        return std::move(child).value();
    };
    std::vector<platform::Child> long_children;
    long_children.push_back(long_child());

    std::vector<std::thread> quick;
    // Sized before the threads start and not resized afterwards, so each thread can append to its
    // own element without a lock.
    std::vector<std::string> outputs(20);
    for (std::size_t i = 0; i < outputs.size(); ++i) {
        // The index is captured by value, because the loop changes it while the threads run.
        quick.emplace_back([i, &outputs] {
            for (int round = 0; round < 3; ++round) {
                auto run = media::output_within(fake({"out:" + std::to_string(i), "sleep:20"}));
                outputs[i] += run ? run->stdout_bytes : run.error().text();
            }
        });
        // More long children start while quick runs have their pipes open.
        if (i % 4 == 3) long_children.push_back(long_child());
    }
    for (auto& t : quick) t.join();

    for (auto& child : long_children) {
        // An empty result means the child is still running. The quick runs must therefore all be
        // done within the 10 s that the first long child sleeps.
        auto polled = child.try_wait();
        ASSERT_TRUE(polled);
        EXPECT_FALSE(*polled) << "a quick run waited for a long child to end";
    }
    for (auto& child : long_children) platform::kill_and_wait(child);
    for (std::size_t i = 0; i < outputs.size(); ++i) {
        auto n = std::to_string(i);
        // Three rounds append the same number, so thread 7 must end with "777". A failed run would
        // have added its error text and show up here.
        EXPECT_EQ(outputs[i], n + n + n);
    }
}

TEST(RunTool, RealFfmpegReportsItsVersion) {
    // run_tool also passes -hide_banner, which must not suppress the version line asked for with
    // -version.
    auto out = media::run_tool(testing_support::real_tool("ffmpeg"), "-version");
    ASSERT_TRUE(out) << out.error();
    EXPECT_THAT(out.value(), testing::StartsWith("ffmpeg version"));
}

}  // namespace
