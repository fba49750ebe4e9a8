// The program under a private Xvfb server, started by the test: its first
// frame is drawn before the tool check answers, the check and its GPU
// results arrive without input (and nothing is drawn between them), and it
// ends with status 0 and no child left on a window-close event and on
// SIGTERM, also when SIGTERM comes while it rests. Without a display it says
// so.
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "../preview/children.hpp"
#include "close_window.hpp"
#include "program_display.hpp"
#include "test_support.hpp"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using preview_testing::children_of;
using preview_testing::eventually;
using testing_support::TempDir;
using testing_support::write_file;

const std::string& display_name = testing_support::ProgramDisplay::name;
const pid_t& xvfb_pid = testing_support::ProgramDisplay::server;
using testing_support::program_environment;
using testing_support::wait_for_end;

struct Program {
    pid_t pid = -1;
    int stderr_fd = -1;
};

Program start(const std::vector<std::string>& env) {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) return {};
    pid_t pid = testing_support::start_program(env, fds[1]);
    close(fds[1]);
    return {pid, fds[0]};
}

std::string read_all(int fd) {
    std::string text;
    char buffer[4096];
    ssize_t n;
    while ((n = read(fd, buffer, sizeof buffer)) > 0) text.append(buffer, static_cast<std::size_t>(n));
    close(fd);
    return text;
}

struct FrameLine {
    std::uint64_t frame;
    bool tools;
    bool gpu;
};

std::vector<FrameLine> frame_lines(const fs::path& log) {
    std::vector<FrameLine> lines;
    std::ifstream in(log);
    std::string line;
    static const std::regex pattern(R"(frame (\d+) tools (\d) gpu (\d))");
    std::smatch m;
    while (std::getline(in, line))
        if (std::regex_match(line, m, pattern))
            lines.push_back({std::stoull(m[1]), m[2] == "1", m[3] == "1"});
    return lines;
}

enum class Close { WindowEvent, Terminate };

class ProgramRun : public ::testing::TestWithParam<Close> {};

TEST_P(ProgramRun, FirstFrameThenToolCheckThenACleanEnd) {
    TempDir dir;
    // An ffmpeg that is slow to give its version, so the first frame surely
    // comes before the check answers, and slow in its GPU test encodes.
    fs::path slow = dir / "ffmpeg";
    write_file(slow, "#!/bin/sh\ncase \"$*\" in *-version*|*_nvenc*|*_qsv*|*_amf*) sleep 1;; esac\n"
                     "exec ffmpeg \"$@\"\n");
    fs::permissions(slow, fs::perms::owner_all);
    fs::create_directories(dir / "Tolvanek");
    write_file(dir / "Tolvanek" / "config.json", "{\"ffmpeg_path\": \"" + slow.string() + "\"}");
    fs::path log = dir / "frames.log";
    Program p = start(program_environment({"DISPLAY=" + display_name, "SDL_VIDEODRIVER=x11", "APPDATA=" + dir.path().string(),
                                   "TOLVANEK_FRAME_LOG=" + log.string()}));
    ASSERT_GT(p.pid, 0);

    bool gpu_arrived = eventually(
        [&] {
            auto lines = frame_lines(log);
            return !lines.empty() && lines.back().gpu;
        },
        120s);
    auto lines = frame_lines(log);
    ASSERT_TRUE(gpu_arrived) << "frames: " << lines.size();
    EXPECT_EQ(lines.front().frame, 1u);
    EXPECT_FALSE(lines.front().tools) << "the first frame waited for the tool check";
    auto tools_at = std::find_if(lines.begin(), lines.end(), [](const FrameLine& l) { return l.tools; });
    auto gpu_at = std::find_if(lines.begin(), lines.end(), [](const FrameLine& l) { return l.gpu; });
    ASSERT_NE(tools_at, lines.end());
    EXPECT_GT(gpu_at->frame, tools_at->frame) << "GPU results come on a later frame";
    // Waiting for them draws nothing: the window wakes for each result (and
    // for the font scan's, which may land meanwhile), where a repaint on
    // every poll draws hundreds.
    EXPECT_LE(gpu_at->frame - tools_at->frame, 8u) << "frames drawn while the GPU tests ran";

    // The check's test encodes end on their own; then the program closes.
    ASSERT_TRUE(eventually([&] { return children_of(p.pid).empty(); }, 60s));
    if (GetParam() == Close::WindowEvent) {
        ASSERT_TRUE(send_close(display_name, "Tolvanek"));
    } else {
        kill(p.pid, SIGTERM);
    }
    int status = wait_for_end(p.pid, 30s);
    std::string errors = read_all(p.stderr_fd);
    ASSERT_TRUE(WIFEXITED(status)) << "status " << status << "\n" << errors;
    EXPECT_EQ(WEXITSTATUS(status), 0) << errors;
    auto left = children_of(getpid());
    std::erase(left, xvfb_pid);
    EXPECT_TRUE(left.empty()) << left.size() << " processes outlived the program";
    EXPECT_FALSE(fs::exists(dir / "Tolvanek" / "crash.log"));
}

INSTANTIATE_TEST_SUITE_P(Ends, ProgramRun, ::testing::Values(Close::WindowEvent, Close::Terminate),
                         [](const auto& info) { return info.param == Close::WindowEvent ? "window_close" : "sigterm"; });

// Settings that once kept the window black (a font that is a device or a
// named pipe) or blank for 18 s (a 50 MB file): the program draws its first
// frame, leaves the font out, sets the big file aside, and closes cleanly.
TEST(Program, StartsWhateverTheSettingsFileHolds) {
    struct Case {
        const char* name;
        std::string config;
        bool set_aside;
    };
    TempDir fifo_dir;
    const fs::path fifo = fifo_dir / "font.ttf";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const Case cases[] = {
        {"font_is_dev_zero", R"({"text_font": "/dev/zero"})", false},
        {"font_is_a_fifo", R"({"text_font": ")" + fifo.string() + "\"}", false},
        {"file_of_50_mb", R"({"crf": 20, "x": ")" + std::string(50u << 20, 'x') + "\"}", true},
    };
    for (const Case& c : cases) {
        TempDir dir;
        fs::create_directories(dir / "Tolvanek");
        write_file(dir / "Tolvanek" / "config.json", c.config);
        fs::path log = dir / "frames.log";
        Program p = start(program_environment({"DISPLAY=" + display_name, "SDL_VIDEODRIVER=x11",
                                               "APPDATA=" + dir.path().string(), "TOLVANEK_FRAME_LOG=" + log.string()}));
        ASSERT_GT(p.pid, 0) << c.name;
        EXPECT_TRUE(eventually([&] { return !frame_lines(log).empty(); }, 60s)) << c.name << ": no first frame";
        ASSERT_TRUE(eventually([&] { return children_of(p.pid).empty(); }, 60s)) << c.name;
        EXPECT_TRUE(send_close(display_name, "Tolvanek")) << c.name;
        int status = wait_for_end(p.pid, 30s);
        std::string errors = read_all(p.stderr_fd);
        ASSERT_TRUE(WIFEXITED(status)) << c.name << ": status " << status << "\n" << errors;
        EXPECT_EQ(WEXITSTATUS(status), 0) << c.name << "\n" << errors;
        EXPECT_EQ(fs::exists(dir / "Tolvanek" / "config.json.unreadable"), c.set_aside) << c.name;
        EXPECT_FALSE(fs::exists(dir / "Tolvanek" / "crash.log")) << c.name;
    }
}

// Output of a command run through the shell on the test's display.
std::string shell(const std::string& command) {
    std::string text;
    FILE* p = ::popen(("DISPLAY=" + display_name + " " + command + " 2>/dev/null").c_str(), "r");
    if (!p) return text;
    char buffer[4096];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, p)) > 0) text.append(buffer, n);
    ::pclose(p);
    return text;
}

// Until the frame log has not grown for half a second: the loop rests.
bool rests(const fs::path& log) {
    std::size_t seen = frame_lines(log).size();
    auto quiet_since = std::chrono::steady_clock::now();
    return eventually(
        [&] {
            const std::size_t now = frame_lines(log).size();
            if (now != seen) {
                seen = now;
                quiet_since = std::chrono::steady_clock::now();
            }
            return std::chrono::steady_clock::now() - quiet_since > 500ms;
        },
        30s);
}

std::string read_text(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// SIGTERM or SIGINT while the loop sleeps with nothing to wait for ends the
// program as closing the window does: an edit made while a button was held,
// not saved yet, is saved, and no child is left.
TEST(Program, ASignalEndsTheRestingProgramAndSavesTheHeldEdit) {
    if (shell("command -v xdotool").empty()) GTEST_SKIP() << "no xdotool";
    for (int signal : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(signal == SIGTERM ? "SIGTERM" : "SIGINT");
        TempDir dir;
        fs::path log = dir / "frames.log";
        const fs::path config = dir / "Tolvanek" / "config.json";
        const auto before = children_of(getpid());  // left by earlier tests
        Program p = start(program_environment({"DISPLAY=" + display_name, "SDL_VIDEODRIVER=x11",
                                               "APPDATA=" + dir.path().string(), "TOLVANEK_FRAME_LOG=" + log.string()}));
        ASSERT_GT(p.pid, 0);
        ASSERT_TRUE(eventually(
            [&] {
                auto lines = frame_lines(log);
                return !lines.empty() && lines.back().gpu;
            },
            120s));
        ASSERT_TRUE(eventually([&] { return children_of(p.pid).empty(); }, 60s));
        std::string window = shell("xdotool search --name '^Tolvanek$' | head -n 1");
        while (!window.empty() && window.back() == '\n') window.pop_back();
        ASSERT_FALSE(window.empty());

        // Typed into the output folder field with the button held down: the
        // loop keeps the change unsaved until the button is released.
        shell("xdotool mousemove --window " + window + " 331 22");
        std::this_thread::sleep_for(200ms);
        shell("xdotool mousedown 1");
        std::this_thread::sleep_for(100ms);
        shell("xdotool mouseup 1");
        std::this_thread::sleep_for(300ms);
        shell("xdotool mousedown 1");
        std::this_thread::sleep_for(200ms);
        shell("xdotool type x");
        ASSERT_TRUE(rests(log));
        ASSERT_EQ(read_text(config).find("\"output_dir\": \"x\""), std::string::npos) << "saved while held";

        kill(p.pid, signal);
        int status = wait_for_end(p.pid, 30s);
        shell("xdotool mouseup 1");
        std::string errors = read_all(p.stderr_fd);
        ASSERT_TRUE(WIFEXITED(status)) << "status " << status << "\n" << errors;
        EXPECT_EQ(WEXITSTATUS(status), 0) << errors;
        EXPECT_NE(read_text(config).find("\"output_dir\": \"x\""), std::string::npos) << read_text(config);
        auto left = children_of(getpid());
        std::erase_if(left, [&](int pid) { return std::find(before.begin(), before.end(), pid) != before.end(); });
        std::string names;
        for (int pid : left) names += " " + read_text("/proc/" + std::to_string(pid) + "/cmdline");
        EXPECT_TRUE(left.empty()) << left.size() << " processes outlived the program:" << names;
        EXPECT_FALSE(fs::exists(dir / "Tolvanek" / "crash.log"));
    }
}

struct NoDisplayCase {
    const char* name;
    std::vector<std::string> env;
};

TEST(Program, WithoutADisplayItSaysSoAndEndsWithStatus1) {
    const NoDisplayCase cases[] = {
        {"no display at all", {}},
        {"x11 asked for by name", {"SDL_VIDEODRIVER=x11"}},
    };
    for (const auto& c : cases) {
        TempDir dir;
        auto env = c.env;
        env.push_back("APPDATA=" + dir.path().string());
        Program p = start(program_environment(env));
        ASSERT_GT(p.pid, 0);
        std::string errors = read_all(p.stderr_fd);
        int status = wait_for_end(p.pid, 30s);
        ASSERT_TRUE(WIFEXITED(status)) << c.name;
        EXPECT_EQ(WEXITSTATUS(status), 1) << c.name;
        EXPECT_NE(errors.find("Error: "), std::string::npos) << c.name << ": " << errors;
    }
}

}  // namespace
