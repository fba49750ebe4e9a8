// A failure that reaches the GUI thread: its crash-log entry, the state
// destroyed so that a running export's ffmpeg is killed, and the exit status.
#include <chrono>
#include <csignal>
#include <fstream>
#include <stdexcept>
#include <string>
#include <thread>

#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "../preview/children.hpp"
#include "app/shell/crash_log.hpp"
#include "app/shell/guard.hpp"
#include "child_faults.hpp"
#include "platform/crash.hpp"
#include "platform/thread.hpp"
#include "test_support.hpp"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing_support::read_file;
using testing_support::TempDir;

// Alive: present in /proc and not a zombie.
bool alive(int pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(stat, line)) return false;
    auto close = line.rfind(')');
    return close != std::string::npos && line.size() > close + 2 && line[close + 2] != 'Z';
}

TEST(RunGuarded, AFailureKillsTheRunningExportAndEndsWithItsStatus) {
    TempDir dir;
    fs::path pid_file = dir / "ffmpeg.pid";
    int status = testing_support::run_in_child([&] {
        platform::crash::install(dir / "crash.log", std::string(app::shell::program_text));
        platform::set_current_thread_name("main");
        auto state = std::make_unique<app::VideoEditorApp>();
        // Silent, so that only the kill can end it (a write to its closed
        // stderr pipe would end it too).
        state->ctx = std::make_shared<testing_support::FakeContext>();
        state->queue.run = runner::start({runner::Job{"ffmpeg -v quiet -nostats -re -f lavfi -i testsrc=d=600 -f null -", std::nullopt, 0}},
                                         testing_support::real_tool("ffmpeg").string(), state->ctx);
        std::vector<int> children;
        if (!preview_testing::eventually([&] { return !(children = preview_testing::child_pids()).empty(); }, 30s))
            return 2;
        std::ofstream(pid_file) << children.front();
        std::freopen("/dev/null", "w", stderr);
        app::shell::run_guarded(state, [] { throw std::runtime_error("a panel went wrong"); });
        return 3;  // not reached
    });
    EXPECT_EQ(status, app::shell::failure_status);
    int ffmpeg = std::stoi(read_file(pid_file));
    bool gone = preview_testing::eventually([&] { return !alive(ffmpeg); }, 10s);
    if (!gone) testing_support::kill_process(ffmpeg);
    EXPECT_TRUE(gone) << "the export's ffmpeg outlived the program";
    std::string log = read_file(dir / "crash.log");
    EXPECT_THAT(log, testing::StartsWith("---- "));
    EXPECT_THAT(log, testing::HasSubstr(", tolvanek 1.0.0, thread 'main'\nexception: a panel went wrong\n"));
}

TEST(RunGuarded, ABodyThatEndsWellReturns) {
    std::unique_ptr<app::VideoEditorApp> state = std::make_unique<app::VideoEditorApp>();
    bool ran = false;
    app::shell::run_guarded(state, [&] { ran = true; });
    EXPECT_TRUE(ran);
    EXPECT_TRUE(state);
}

}  // namespace
