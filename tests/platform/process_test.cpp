#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "platform/process.hpp"
#include "test_support.hpp"

namespace {

using testing_support::tool;

platform::ProcessSpec fake(std::vector<std::string> steps) {
    platform::ProcessSpec spec;
    spec.program = tool("fake_tool").string();
    spec.args = std::move(steps);
    return spec;
}

std::string read_all(platform::Pipe& pipe) {
    std::string out;
    char buffer[4096];
    std::ptrdiff_t n;
    while ((n = pipe.read(buffer, sizeof buffer)) > 0) out.append(buffer, static_cast<std::size_t>(n));
    return out;
}

TEST(Spawn, WritingToAChildThatStoppedReadingFailsWithoutKillingUs) {
    auto spec = fake({"exit:0"});
    spec.stdin_mode = platform::Stdio::Pipe;
    auto child = platform::Child::spawn(spec);
    ASSERT_TRUE(child) << child.error().text();
    auto input = child->take_stdin();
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
        auto input = child->take_stdin();
        ASSERT_TRUE(input.write_all("through the pipe", 16));
    }
    auto output = child->take_stdout();
    EXPECT_EQ(read_all(output), "through the pipe");
    auto status = child->wait();
    ASSERT_TRUE(status);
    EXPECT_TRUE(status->success());
}

TEST(Spawn, AddedVariablesJoinTheInheritedEnvironment) {
    testing_support::TempDir dir;
    testing_support::ScopedEnv inherited("TOLVANEK_INHERITED", "kept");
    testing_support::ScopedEnv replaced("TOLVANEK_REPLACED", "old");
    auto spec = fake({"record:" + (dir / "record").string()});
    spec.env_add = {{"TOLVANEK_ADDED", "new value"}, {"TOLVANEK_REPLACED", "new"}};
    auto child = platform::Child::spawn(spec);
    ASSERT_TRUE(child) << child.error().text();
    ASSERT_TRUE(child->wait());
    auto record = testing_support::read_file(dir / "record");
    EXPECT_NE(record.find("\nTOLVANEK_INHERITED=kept\n"), std::string::npos);
    EXPECT_NE(record.find("\nTOLVANEK_ADDED=new value\n"), std::string::npos);
    EXPECT_NE(record.find("\nTOLVANEK_REPLACED=new\n"), std::string::npos);
    EXPECT_EQ(record.find("TOLVANEK_REPLACED=old"), std::string::npos);
}

// With our own standard streams closed, a new pipe takes descriptor 0 or 1,
// which the child's set-up of another stream must not overwrite.
TEST(SpawnDeathTest, PipesSurviveClosedStandardStreams) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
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
            std::string got = read_all(err);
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
    auto again = child->wait();
    ASSERT_TRUE(again);
    EXPECT_EQ(again->code, 3);
}

}  // namespace
