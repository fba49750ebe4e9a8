// The command length the platform reports against what the system starts.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#ifndef _WIN32
#include <unistd.h>
#endif

#include "platform/command_limit.hpp"
#include "platform/process.hpp"

namespace {

using Kind = platform::CommandTooLong::Kind;

#ifndef _WIN32

// Whether posix_spawn starts /bin/true with these arguments.
bool starts(const std::vector<std::string>& args, std::string* error) {
    platform::ProcessSpec spec;
    spec.program = "/bin/true";
    spec.args = args;
    spec.stdin_mode = spec.stdout_mode = spec.stderr_mode = platform::Stdio::Null;
    auto child = platform::Child::spawn(spec);
    if (!child) {
        *error = child.error().text();
        return false;
    }
    platform::kill_and_wait(*child);
    return true;
}

TEST(CommandTooLong, RefusesWhatTheSystemRefuses) {
    const std::size_t total = static_cast<std::size_t>(::sysconf(_SC_ARG_MAX));
    const std::string piece(100000, 'x');
    struct Case {
        const char* name;
        std::vector<std::string> args;
        std::optional<Kind> refused;
    };
    const Case cases[] = {
        {"one argument at the limit", {"-vf", std::string(131071, 'a')}, std::nullopt},
        {"one argument a byte over", {"-vf", std::string(131072, 'a')}, Kind::Argument},
        // Well inside the total, leaving room for the environment and a long program path.
        {"many arguments under the total", std::vector<std::string>(total / 100001 - 2, piece), std::nullopt},
        {"many arguments over the total", std::vector<std::string>(total / 100001 + 2, piece), Kind::Total},
    };
    for (const Case& c : cases) {
        const auto too_long = platform::command_too_long("/bin/true", c.args);
        std::string error;
        const bool started = starts(c.args, &error);
        if (!c.refused) {
            EXPECT_FALSE(too_long) << c.name;
            EXPECT_TRUE(started) << c.name << ": " << error;
            continue;
        }
        ASSERT_TRUE(too_long) << c.name;
        EXPECT_EQ(too_long->kind, *c.refused) << c.name;
        EXPECT_GT(too_long->length, too_long->limit) << c.name;
        EXPECT_FALSE(started) << c.name;
        EXPECT_EQ(error, "Argument list too long (os error 7)") << c.name;
    }
    const auto argument = platform::command_too_long("/bin/true", {"-i", "a", "-vf", std::string(200000, 'a')});
    ASSERT_TRUE(argument);
    EXPECT_EQ(argument->argument, 3u);
    EXPECT_EQ(argument->length, 200001u);
    EXPECT_EQ(argument->limit, 131072u);
}

#else

// The command line as spawn quotes it, with its null, against 32,767; a short
// program path counts as MAX_PATH (260) plus its two quotes.
TEST(CommandTooLong, MeasuresTheQuotedCommandLine) {
    const std::size_t room = 262 + 1 + 1;  // program, one space, the null
    struct Case {
        std::vector<std::string> args;
        std::optional<std::size_t> length;  // none: fits
    } cases[] = {
        {{std::string(32767 - room, 'a')}, std::nullopt},
        {{std::string(32767 - room + 1, 'a')}, 32768},
        // Quotes around a blank, and a backslash before the closing quote doubled.
        {{std::string(32767 - room - 4, 'a') + " \\"}, 32768},
        {{std::string(32767 - room - 5, 'a') + " \\"}, std::nullopt},
    };
    for (const Case& c : cases) {
        const auto too_long = platform::command_too_long("C:\\ffmpeg.exe", c.args);
        if (!c.length) {
            EXPECT_FALSE(too_long) << c.args[0].size();
            continue;
        }
        ASSERT_TRUE(too_long) << c.args[0].size();
        EXPECT_EQ(too_long->kind, Kind::CommandLine);
        EXPECT_EQ(too_long->length, *c.length);
        EXPECT_EQ(too_long->limit, 32767u);
    }
}

#endif

}  // namespace
