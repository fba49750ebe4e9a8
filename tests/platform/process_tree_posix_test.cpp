// Whole trees of child processes: a kill reaches what a child started, and
// no child outlives the program, whether it is killed or crashes.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/crash.hpp"
#include "platform/end_process.hpp"
#include "platform/process.hpp"
#include "test_support.hpp"

namespace {

namespace fs = std::filesystem;
using testing_support::TempDir;

// Gone, or a zombie nobody has reaped yet.
bool gone(long pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(stat, line)) return true;
    auto close = line.rfind(')');
    return close == std::string::npos || close + 2 >= line.size() || line[close + 2] == 'Z';
}

bool all_gone_within(const std::vector<long>& pids, std::chrono::seconds limit) {
    auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline) {
        bool all = true;
        for (long pid : pids) all = all && gone(pid);
        if (all) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

// The process ids a script wrote, one a line, once `count` are there.
std::vector<long> read_pids(const fs::path& file, std::size_t count) {
    std::vector<long> pids;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (std::chrono::steady_clock::now() < deadline) {
        pids.clear();
        std::ifstream in(file);
        long pid;
        while (in >> pid) pids.push_back(pid);
        if (pids.size() >= count) return pids;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return pids;
}

// A stand-in for an ffmpeg wrapper script: it starts three long sleeps and
// waits for them, writing their ids and then its own to the file named by
// its argument.
fs::path wrapper_script(const fs::path& dir) {
    fs::path script = dir / "wrapper.sh";
    std::ofstream(script) << "#!/bin/sh\n"
                             "for i in 1 2 3; do sleep 1000 & echo $! >> \"$1\"; done\n"
                             "echo $$ >> \"$1\"\n"
                             "wait\n";
    fs::permissions(script, fs::perms::owner_all);
    return script;
}

platform::ProcessSpec spec_of(const fs::path& program) {
    platform::ProcessSpec spec;
    spec.program = program.string();
    spec.stdin_mode = platform::Stdio::Null;
    spec.stdout_mode = platform::Stdio::Null;
    spec.stderr_mode = platform::Stdio::Null;
    return spec;
}

TEST(ProcessTree, KillEndsWhatTheChildStarted) {
    TempDir dir;
    auto spec = spec_of(wrapper_script(dir.path()));
    spec.args = {(dir / "pids").string()};
    auto child = platform::Child::spawn(spec);
    ASSERT_TRUE(child) << child.error().text();
    auto pids = read_pids(dir / "pids", 4);
    ASSERT_EQ(pids.size(), 4u);
    EXPECT_TRUE(child->kill());
    ASSERT_TRUE(child->wait());
    EXPECT_TRUE(all_gone_within(pids, std::chrono::seconds(10)));
}

// A child that ended before the kill may leave what it started running.
TEST(ProcessTree, KillAfterTheChildEndedStillEndsItsTree) {
    TempDir dir;
    fs::path script = dir / "leaves.sh";
    std::ofstream(script) << "#!/bin/sh\nsleep 1000 >/dev/null 2>&1 &\necho $! > '" << (dir / "pids").string()
                          << "'\n";
    fs::permissions(script, fs::perms::owner_all);
    auto child = platform::Child::spawn(spec_of(script));
    ASSERT_TRUE(child) << child.error().text();
    ASSERT_TRUE(child->wait());
    auto pids = read_pids(dir / "pids", 1);
    ASSERT_EQ(pids.size(), 1u);
    ASSERT_FALSE(gone(pids[0]));
    EXPECT_TRUE(child->kill());
    EXPECT_TRUE(all_gone_within(pids, std::chrono::seconds(10)));
}

// The helper: this test program run again with TOLVANEK_TREE_HELPER set to
// "kill", "crash" or "exit". It installs the crash log, starts the program of
// TOLVANEK_TREE_CHILD from a worker thread that then ends, writes "ready"
// and waits to be killed, or crashes.
TEST(ProcessTreeHelper, DISABLED_StartsAChildAndDies) {
    const char* how = std::getenv("TOLVANEK_TREE_HELPER");
    if (!how) GTEST_SKIP() << "only run by the tests below";
    fs::path dir = std::getenv("TOLVANEK_TREE_DIR");
    platform::crash::install(dir / "crash.log", "tolvanek-test");
    std::optional<platform::Child> child;
    std::thread([&] {
        platform::ProcessSpec spec = spec_of(std::getenv("TOLVANEK_TREE_CHILD"));
        spec.args = {(dir / "pids").string()};
        auto spawned = platform::Child::spawn(spec);
        if (spawned) child = std::move(spawned).value();
    }).join();
    if (!child) std::_Exit(3);
    // The worker that started the child has ended; the child must not have.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    if (child->try_wait().value()) std::_Exit(4);
    std::ofstream(dir / "ready") << "ready";
    if (std::string(how) == "crash") ::raise(SIGSEGV);
    if (std::string(how) == "exit") platform::end_process(0);
    while (true) std::this_thread::sleep_for(std::chrono::seconds(1));
}

struct Helper {
    platform::Child child;
    std::vector<long> pids;
};

Helper start_helper(const fs::path& dir, const char* how, const fs::path& program, std::size_t pid_count) {
    platform::ProcessSpec spec = spec_of(fs::read_symlink("/proc/self/exe"));
    spec.args = {"--gtest_also_run_disabled_tests", "--gtest_filter=ProcessTreeHelper.DISABLED_StartsAChildAndDies"};
    spec.env_add = {{"TOLVANEK_TREE_HELPER", how}, {"TOLVANEK_TREE_DIR", dir.string()},
                    {"TOLVANEK_TREE_CHILD", program.string()}};
    auto spawned = platform::Child::spawn(spec);
    EXPECT_TRUE(spawned) << spawned.error().text();
    Helper helper{std::move(spawned).value(), {}};
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!fs::exists(dir / "ready") && std::chrono::steady_clock::now() < deadline) {
        if (helper.child.try_wait().value()) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_TRUE(fs::exists(dir / "ready"));
    helper.pids = read_pids(dir / "pids", pid_count);
    return helper;
}

// A stand-in for ffmpeg: it writes its id and runs until it is killed.
fs::path long_tool(const fs::path& dir) {
    fs::path script = dir / "tool.sh";
    std::ofstream(script) << "#!/bin/sh\necho $$ > \"$1\"\nexec sleep 1000\n";
    fs::permissions(script, fs::perms::owner_all);
    return script;
}

TEST(ProcessTree, AChildEndsWhenTheProgramIsKilled) {
    TempDir dir;
    Helper helper = start_helper(dir.path(), "kill", long_tool(dir.path()), 1);
    ASSERT_EQ(helper.pids.size(), 1u);
    ASSERT_FALSE(gone(helper.pids[0]));
    // SIGKILL for the helper alone: no handler of its own can run.
    ASSERT_EQ(::kill(static_cast<pid_t>(helper.child.id()), SIGKILL), 0);
    (void)helper.child.wait();
    EXPECT_TRUE(all_gone_within(helper.pids, std::chrono::seconds(10)));
}

TEST(ProcessTree, ACrashOrTheProgramsEndEndsTheChildrenAndWhatTheyStarted) {
    for (const char* how : {"crash", "exit"}) {
        SCOPED_TRACE(how);
        TempDir dir;
        Helper helper = start_helper(dir.path(), how, wrapper_script(dir.path()), 4);
        ASSERT_EQ(helper.pids.size(), 4u);
        auto status = helper.child.wait();
        ASSERT_TRUE(status);
        EXPECT_EQ(status->exited, std::string(how) == "exit");
        if (!status->exited) {
            EXPECT_EQ(status->signal, SIGSEGV);
        }
        EXPECT_TRUE(all_gone_within(helper.pids, std::chrono::seconds(10)));
    }
}

}  // namespace
