// The whole program under a private Xvfb server, driven the way a user does
// it: the file comes through the toolbar's open dialog (a fake zenity on
// PATH), IN and OUT are set with the keyboard, the job is queued and run with
// clicks, and the outputs are probed with ffprobe. Closing the window then
// ends it with status 0 and no child left, and a second start reads the
// saved settings back. Click positions come from the layout at the
// fixed 1440 x 1200 window with this clip open; a screenshot of every step
// goes to the build folder.
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "../preview/children.hpp"
#include "close_window.hpp"
#include "grab_window.hpp"
#include "test_support.hpp"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using preview_testing::children_of;
using preview_testing::eventually;
using testing_support::TempDir;
using testing_support::write_file;

pid_t xvfb_pid = -1;
std::string display_name;

class XvfbEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        // Orphans of the program come to this process, so a left-over ffmpeg shows.
        prctl(PR_SET_CHILD_SUBREAPER, 1);
        int fds[2];
        ASSERT_EQ(pipe(fds), 0);
        xvfb_pid = fork();
        if (xvfb_pid == 0) {
            dup2(fds[1], 3);
            int null = open("/dev/null", O_RDWR);
            dup2(null, 1);
            dup2(null, 2);
            // -noreset: a server resetting after the last client may refuse the next one.
            execlp("Xvfb", "Xvfb", "-displayfd", "3", "-screen", "0", "1600x1300x24", "-nolisten", "tcp", "-noreset",
                   nullptr);
            _exit(127);
        }
        close(fds[1]);
        char c;
        while (read(fds[0], &c, 1) == 1 && c != '\n') display_name.push_back(c);
        close(fds[0]);
        ASSERT_FALSE(display_name.empty()) << "Xvfb gave no display";
        display_name = ":" + display_name;
    }
    void TearDown() override {
        if (xvfb_pid > 0) {
            kill(xvfb_pid, SIGKILL);
            waitpid(xvfb_pid, nullptr, 0);
        }
    }
};

[[maybe_unused]] auto* const xvfb = ::testing::AddGlobalTestEnvironment(new XvfbEnvironment);

std::vector<std::string> environment(const std::vector<std::string>& add) {
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        std::string_view entry = *e;
        if (entry.starts_with("DISPLAY=") || entry.starts_with("WAYLAND_DISPLAY=") ||
            entry.starts_with("SDL_VIDEODRIVER=") || entry.starts_with("APPDATA=") || entry.starts_with("PATH=") ||
            entry.starts_with("TOLVANEK_FRAME_LOG="))
            continue;
        env.emplace_back(entry);
    }
    env.insert(env.end(), add.begin(), add.end());
    return env;
}

pid_t start(const std::vector<std::string>& env, const fs::path& errors) {
    pid_t pid = fork();
    if (pid == 0) {
        int fd = open(errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        dup2(fd, 2);
        std::vector<char*> envp;
        for (const auto& e : env) envp.push_back(const_cast<char*>(e.c_str()));
        envp.push_back(nullptr);
        char* argv[] = {const_cast<char*>(TOLVANEK_PROGRAM), nullptr};
        execve(TOLVANEK_PROGRAM, argv, envp.data());
        _exit(127);
    }
    return pid;
}

int wait_for_end(pid_t pid, std::chrono::seconds guard) {
    int status = 0;
    if (!eventually([&] { return waitpid(pid, &status, WNOHANG) == pid; }, guard)) {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
        return -1;
    }
    return status;
}

// Output of a command run through the shell with the test's display.
std::string run(const std::string& command) {
    std::string text;
    FILE* p = ::popen(("DISPLAY=" + display_name + " " + command + " 2>/dev/null").c_str(), "r");
    if (!p) return text;
    char buffer[4096];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, p)) > 0) text.append(buffer, n);
    ::pclose(p);
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    return text;
}

std::string quoted(const fs::path& p) { return "'" + p.string() + "'"; }

bool is_ffmpeg(int pid) {
    std::ifstream comm("/proc/" + std::to_string(pid) + "/comm");
    std::string name;
    std::getline(comm, name);
    return name == "ffmpeg" || name == "ffprobe";
}

bool tools_running(pid_t program) {
    for (int pid : children_of(program))
        if (is_ffmpeg(pid)) return true;
    return false;
}

std::vector<fs::path> files_ending(const fs::path& dir, const std::string& end) {
    std::vector<fs::path> found;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(dir, ec))
        if (e.path().filename().string().ends_with(end)) found.push_back(e.path());
    return found;
}

class Driver {
public:
    explicit Driver(std::string window) : window_(std::move(window)) {}
    // Two moves first: the window redraws only on input, so a layout change
    // from the last click shows after the first move.
    void click(int x, int y, int button = 1) {
        run("xdotool mousemove --window " + window_ + " " + std::to_string(x + 1) + " " + std::to_string(y + 1));
        settle();
        run("xdotool mousemove --window " + window_ + " " + std::to_string(x) + " " + std::to_string(y));
        settle();
        // Press and release on separate frames: one frame sees both as no click.
        run("xdotool mousedown " + std::to_string(button));
        std::this_thread::sleep_for(150ms);
        run("xdotool mouseup " + std::to_string(button));
        settle();
    }
    void keys(const std::string& names) {
        run("xdotool key --delay 80 " + names);
        settle();
    }
    void type(const std::string& text) {
        run("xdotool type --delay 60 '" + text + "'");
        settle();
    }
    void settle() { std::this_thread::sleep_for(300ms); }
    void shot(const std::string& name) {
        settle();
        EXPECT_TRUE(grab_window(display_name, "Tolvanek", std::string(TEST_TOOLS_DIR) + "/acceptance_" + name + ".png"))
            << name;
    }

private:
    std::string window_;
};

std::string probe(const fs::path& file, const std::string& what) {
    return run("ffprobe -v error " + what + " -of csv=p=0 " + quoted(file));
}

TEST(WholeProgram, OpenTrimQueueRunProbeCloseAndStartAgain) {
    TempDir dir;
    const fs::path clip = testing_support::media("two_tracks.mkv");
    fs::create_directories(dir / "bin");
    fs::create_directories(dir / "out");
    write_file(dir / "bin" / "zenity", "#!/bin/sh\necho '" + clip.string() + "'\n");
    fs::permissions(dir / "bin" / "zenity", fs::perms::owner_all);
    fs::create_directories(dir / "Tolvanek");
    const fs::path config = dir / "Tolvanek" / "config.json";
    // Seeded: the output folder, two frame sizes ticked, and levelling for
    // the track titled Music.
    write_file(config, R"({"output_dir": ")" + (dir / "out").string() + R"(",
  "audio_presets": [{"pattern": "Music", "settings": {"volume": 1.0, "level_mode": "Loudnorm", "denoise_model": null,
    "denoise_mix": 1.0, "limiter_db": null, "vocal_clarity": null, "gate_db": null}}],
  "frame_variants": [
    {"name": "Wide", "suffix": "wide", "aspect": [16, 9], "height": 180, "enabled": true},
    {"name": "Square", "suffix": "sq", "aspect": [1, 1], "height": 120, "enabled": true}]})");
    const auto env = environment({"DISPLAY=" + display_name, "SDL_VIDEODRIVER=x11", "APPDATA=" + dir.path().string(),
                                  "PATH=" + (dir / "bin").string() + ":" + std::getenv("PATH")});
    pid_t program = start(env, dir / "errors.txt");
    ASSERT_GT(program, 0);
    std::string window = run("xdotool search --sync --name '^Tolvanek$' | head -1");
    ASSERT_FALSE(window.empty());
    Driver d(window);
    // The tool check's test encodes end first.
    std::this_thread::sleep_for(1s);
    ASSERT_TRUE(eventually([&] { return !tools_running(program); }, 60s));
    d.shot("0_started");

    d.click(40, 16);
    run("xdotool mousemove --window " + window + " 700 1180");  // no hover text
    d.shot("1_opened");
    // 25 fps: IN at frame 3, OUT after frame 13.
    d.keys("Right Right Right ctrl+Left");
    d.keys("Right Right Right Right Right Right Right Right Right Right ctrl+Right");
    d.click(1282, 622);  // Filmstrip off
    d.shot("2_trimmed");

    // Both tracks start ticked: only the second, levelled by the seeded
    // default for its title, goes out.
    d.click(17, 452);  // Track 0 off
    d.shot("3_tracks");
    d.click(49, 698);  // Add to queue
    // The queue panel grows by a row per output over the next frames.
    std::this_thread::sleep_for(1s);
    d.click(1413, 1061);  // Run all
    const bool done = eventually(
        [&] {
            return files_ending(dir / "out", "_wide.mp4").size() == 1 && files_ending(dir / "out", "_sq.mp4").size() == 1 &&
                   !tools_running(program);
        },
        60s);
    d.shot("4_done");
    ASSERT_TRUE(done);

    struct Output {
        const char* tag;
        const char* size;
    };
    for (const Output& o : {Output{"_wide.mp4", "320,180"}, Output{"_sq.mp4", "120,120"}}) {
        SCOPED_TRACE(o.tag);
        const fs::path file = files_ending(dir / "out", o.tag).at(0);
        EXPECT_EQ(probe(file, "-select_streams v:0 -show_entries stream=width,height"), o.size);
        EXPECT_EQ(probe(file, "-count_frames -select_streams v:0 -show_entries stream=nb_read_frames"), "11");
        EXPECT_EQ(probe(file, "-select_streams a -show_entries stream=codec_name,channels"), "opus,1");
    }

    // Closing the window ends the program cleanly.
    ASSERT_TRUE(send_close(display_name, "Tolvanek"));
    int status = wait_for_end(program, 30s);
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), 0);
    std::this_thread::sleep_for(500ms);
    auto left = children_of(getpid());
    std::erase(left, xvfb_pid);
    EXPECT_TRUE(left.empty()) << left.size() << " processes outlived the program";
    std::ifstream saved_file(config);
    const std::string saved((std::istreambuf_iterator<char>(saved_file)), std::istreambuf_iterator<char>());
    EXPECT_NE(saved.find("\"show_filmstrip\": false"), std::string::npos) << saved;
    EXPECT_NE(saved.find("\"suffix\": \"sq\""), std::string::npos) << saved;
    EXPECT_NE(saved.find("\"level_mode\": \"Loudnorm\""), std::string::npos) << saved;

    // A second start reads them back: the filmstrip stays off.
    program = start(env, dir / "errors2.txt");
    ASSERT_GT(program, 0);
    window = run("xdotool search --sync --name '^Tolvanek$' | head -1");
    ASSERT_FALSE(window.empty());
    std::this_thread::sleep_for(1s);
    ASSERT_TRUE(eventually([&] { return !tools_running(program); }, 60s));
    Driver again(window);
    again.click(40, 16);
    run("xdotool mousemove --window " + window + " 700 1180");
    again.shot("6_second_start");

    ASSERT_TRUE(send_close(display_name, "Tolvanek"));
    status = wait_for_end(program, 30s);
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_FALSE(fs::exists(dir / "Tolvanek" / "crash.log"));
}

}  // namespace
