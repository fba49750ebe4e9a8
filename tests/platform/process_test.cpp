/*
 * Starts a small helper program as a child process and checks what comes back through its pipes,
 * its environment and its exit status. A spawn test lists the steps the helper is to carry out,
 * sets the stream modes it needs on the spec, spawns, takes the pipe ends and waits. The order
 * matters: output is read before the wait, and an input pipe is let go before output is awaited.
 * The closing tests cover the text of an exit status and the lookup of a program in a folder,
 * neither of which starts a child.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "platform/process.hpp"
#include "test_support.hpp"

namespace {

using testing_support::tool;

// The steps travel as the helper's arguments. Stream modes are left at the spec's defaults, so a
// test has to set Pipe itself before it takes a stream.
platform::ProcessSpec fake(std::vector<std::string> steps) {
    platform::ProcessSpec spec;
    spec.program = tool("fake_tool").string();
    spec.args = std::move(steps);
    return spec;
}

TEST(Spawn, WritingToAChildThatStoppedReadingFailsWithoutKillingUs) {
    auto spec = fake({"exit:0"});
    spec.stdin_mode = platform::Stdio::Pipe;
    auto child = platform::Child::spawn(spec);
    ASSERT_TRUE(child) << child.error().text();
    auto input = child->take_stdin();
    // Waiting first makes sure that the reading end is gone before the write. On POSIX such a
    // write raises SIGPIPE, which by default ends the process, so getting as far as the
    // expectation is half of the test.
    ASSERT_TRUE(child->wait());
    const std::string block(1024 * 1024, 'x');
    EXPECT_FALSE(input.write_all(block.data(), block.size()));
}

TEST(Spawn, StandardInputReachesTheChild) {
    auto spec = fake({"stdin"});
    spec.stdin_mode = platform::Stdio::Pipe;
    spec.stdout_mode = platform::Stdio::Pipe;
    auto child = platform::Child::spawn(spec);
    ASSERT_TRUE(child) << child.error().text();
    {
        // The block ends the life of the writing end before the output is read. A child that reads
        // to the end of its input sees that end only once the writer has closed, so keeping it
        // open could leave both sides waiting for each other.
        auto input = child->take_stdin();
        ASSERT_TRUE(input.write_all("through the pipe", 16));
    }
    auto output = child->take_stdout();
    EXPECT_EQ(output.read_all().bytes, "through the pipe");
    auto status = child->wait();
    ASSERT_TRUE(status);
    EXPECT_TRUE(status->success());
}

TEST(Spawn, AddedVariablesJoinTheInheritedEnvironment) {
    testing_support::TempDir dir;
    testing_support::ScopedEnv inherited("TOLVANEK_INHERITED", "kept");
    testing_support::ScopedEnv replaced("TOLVANEK_REPLACED", "old");
    auto spec = fake({"record:" + (dir / "record").string()});
    // One name is new and the other is already set in this process, so the second pair shows that
    // an added value takes the place of an inherited one.
    spec.env_add = {{"TOLVANEK_ADDED", "new value"}, {"TOLVANEK_REPLACED", "new"}};
    auto child = platform::Child::spawn(spec);
    ASSERT_TRUE(child) << child.error().text();
    ASSERT_TRUE(child->wait());
    auto record = testing_support::read_file(dir / "record");
    EXPECT_NE(record.find("\nTOLVANEK_INHERITED=kept\n"), std::string::npos);
    EXPECT_NE(record.find("\nTOLVANEK_ADDED=new value\n"), std::string::npos);
    EXPECT_NE(record.find("\nTOLVANEK_REPLACED=new\n"), std::string::npos);
    // Searched without the newlines used above, so the old value counts wherever it turns up, even
    // beside the new one.
    EXPECT_EQ(record.find("TOLVANEK_REPLACED=old"), std::string::npos);
}

// With our own standard streams closed, a new pipe takes descriptor 0 or 1,
// which the child's set-up of another stream must not overwrite.
TEST(SpawnDeathTest, PipesSurviveClosedStandardStreams) {
    // This style runs the test program afresh for the death test instead of continuing in a plain
    // fork, which is unreliable once threads exist.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The statement runs in a process of its own, so closing descriptors 0 and 1 leaves the test
    // runner's alone. It ends with 2 if the spawn failed, 1 if the text was wrong and 0 if it came
    // through whole.
    EXPECT_EXIT(
        {
            ::close(0);
            ::close(1);
            auto spec = fake({"err:still here"});
            spec.stdin_mode = platform::Stdio::Null;
            spec.stdout_mode = platform::Stdio::Null;
            spec.stderr_mode = platform::Stdio::Pipe;
            auto child = platform::Child::spawn(spec);
            if (!child) ::_exit(2);
            auto err = child->take_stderr();
            std::string got = err.read_all().bytes;
            (void)child->wait();
            ::_exit(got == "still here" ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
}

TEST(Spawn, KillAfterTheEndIsNoError) {
    auto child = platform::Child::spawn(fake({"exit:3"}));
    ASSERT_TRUE(child);
    auto status = child->wait();
    ASSERT_TRUE(status);
    EXPECT_EQ(status->code, 3);
    EXPECT_TRUE(child->kill());
    // The first wait has already reaped the child, so the second can't ask the system again: the
    // code 3 has to come from what the Child kept.
    auto again = child->wait();
    ASSERT_TRUE(again);
    EXPECT_EQ(again->code, 3);
}

// The pipe's contents, read to the end under a limit.
TEST(ReadAll, StopsOnlyPastTheLimit) {
    struct Case {
        std::size_t written;
        std::size_t limit;
        std::size_t kept;
        bool over;
    } cases[] = {
        {0, 10, 0, false},
        {200'000, 200'000, 200'000, false},  // exactly the limit is within it
        {200'001, 200'000, 200'000, true},
        {200'000, 100, 100, true},           // past the limit inside the first read
        {300'000, SIZE_MAX, 300'000, false},
    };
    for (const auto& c : cases) {
        auto spec = fake({"outn:" + std::to_string(c.written)});
        spec.stdout_mode = platform::Stdio::Pipe;
        auto child = platform::Child::spawn(spec);
        ASSERT_TRUE(child) << child.error().text();
        auto out = child->take_stdout();
        // Read before the wait: 200,000 bytes are more than a Linux pipe holds by default
        // (65,536), so a child nobody reads from would block in its write and never end.
        auto got = out.read_all(c.limit);
        out.close();  // a child still writing past the limit then ends
        // Only the wait itself has to succeed. The exit status is left unchecked, since a child
        // cut off past the limit may end through the broken pipe.
        ASSERT_TRUE(child->wait());
        EXPECT_EQ(got.bytes.size(), c.kept) << c.written << " / " << c.limit;
        EXPECT_EQ(got.over_limit, c.over) << c.written << " / " << c.limit;
        EXPECT_FALSE(got.failed);
        EXPECT_EQ(got.bytes.find_first_not_of('x'), std::string::npos);
    }
}

// A default-made Pipe has nothing open. That must be told apart from a child that wrote nothing,
// which also gives no bytes but leaves failed false, as in the first case above.
TEST(ReadAll, AClosedPipeIsAFailure) {
    platform::Pipe pipe;
    auto got = pipe.read_all();
    EXPECT_TRUE(got.failed);
    EXPECT_TRUE(got.bytes.empty());
}

// The fields are exited, code and signal. A large negative code is shown as its unsigned 32-bit
// value in hex: -1073741819 + 4294967296 = 3221225477, which is 0xc0000005.
TEST(ExitStatus, EndedTextSaysExitedOnlyBeforeAnExitCode) {
    struct Case {
        platform::ExitStatus status;
        const char* text;
    } cases[] = {
        {{true, 1, 0}, "exited with exit code: 1"},
        {{true, -1073741819, 0}, "exited with exit code: 0xc0000005"},
        {{false, 0, 11}, "terminated by signal 11"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.status.ended_text(), c.text);
}

TEST(ProgramIn, OnlyARegularExecutableFileCounts) {
    testing_support::TempDir dir;
    // Folders normally carry execute permission too, so a check of the permission bits alone would
    // take this one for a program.
    std::filesystem::create_directory(dir / "ffmpeg");
    testing_support::write_file(dir / "ffprobe", "#!/bin/sh\n");
    // copy_file carries the permission bits over, so the copy is executable, unlike the script
    // written above.
    std::filesystem::copy_file(tool("fake_tool"), dir / "tool");
    EXPECT_FALSE(platform::program_in(dir.path(), "ffmpeg"));
    EXPECT_FALSE(platform::program_in(dir.path(), "ffprobe"));  // not executable
    EXPECT_FALSE(platform::program_in(dir.path(), "missing"));
    EXPECT_EQ(platform::program_in(dir.path(), "tool"), dir / "tool");
}

}  // namespace
