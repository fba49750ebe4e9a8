// Running the program under a private Xvfb server for the application
// benchmarks, and reading the frame log it writes (TOLVANEK_FRAME_LOG).
#pragma once

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <utility>
#include <string>
#include <thread>
#include <vector>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
// Xlib's macros would clash with names in the program's headers.
#undef None
using XWindow = Window;
#undef Status
#undef Bool
#undef Success
#undef True
#undef False
#undef Always
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include "../tests/support/xvfb.hpp"

namespace app_bench {

using Clock = std::chrono::steady_clock;

// The program's own server, with room for its 1440 x 1200 window.
class Xvfb : public testing_support::Xvfb {
public:
    Xvfb() : testing_support::Xvfb("1600x1300x24") {}
};

// A started program with its own environment additions; killed when dropped.
class Run {
public:
    Run(const std::string& program, const std::vector<std::string>& args, const std::vector<std::string>& env) {
        started_ = Clock::now();
        pid_ = fork();
        if (pid_ == 0) {
            for (const auto& e : env) putenv(const_cast<char*>(e.c_str()));
            int null = open("/dev/null", O_RDWR);
            dup2(null, 1);
            dup2(null, 2);
            std::vector<char*> argv{const_cast<char*>(program.c_str())};
            for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
            argv.push_back(nullptr);
            execv(program.c_str(), argv.data());
            _exit(127);
        }
    }
    ~Run() { stop(); }
    Clock::time_point started() const { return started_; }
    int stop() {
        if (pid_ <= 0) return -1;
        kill(pid_, SIGTERM);
        int status = 0;
        waitpid(pid_, &status, 0);
        pid_ = -1;
        return status;
    }

private:
    pid_t pid_ = -1;
    Clock::time_point started_;
};

// The program to run: $TOLVANEK_BENCH_PROGRAM (another build, for a figure
// before a change), else the one built with the benchmarks.
#ifdef TOLVANEK_PROGRAM
inline std::string program() {
    const char* other = std::getenv("TOLVANEK_BENCH_PROGRAM");
    return other && *other ? other : TOLVANEK_PROGRAM;
}
#endif

inline std::vector<std::string> lines_of(const std::filesystem::path& path) {
    std::vector<std::string> lines;
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) lines.push_back(line);
    return lines;
}

// Polls until the predicate holds; false after the guard.
template <class Predicate>
bool wait_until(Predicate predicate, std::chrono::milliseconds guard) {
    auto until = Clock::now() + guard;
    while (!predicate()) {
        if (Clock::now() > until) return false;
        std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
    return true;
}

inline std::filesystem::path temp_folder(const char* name) {
    auto folder = std::filesystem::temp_directory_path() / (std::string(name) + "-" + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    return folder;
}

// Reads single pixels of the server's screen, as they are shown: what a user
// sees, whichever program drew them.
class Screen {
public:
    explicit Screen(const std::string& display) : display_(XOpenDisplay(display.c_str())) {}
    Screen(const Screen&) = delete;
    Screen& operator=(const Screen&) = delete;
    ~Screen() {
        if (display_) XCloseDisplay(display_);
    }
    bool ok() const { return display_ != nullptr; }
    // The screen's centre, inside any window centred on it.
    unsigned long centre() const {
        const int screen = DefaultScreen(display_);
        return pixel(DisplayWidth(display_, screen) / 2, DisplayHeight(display_, screen) / 2);
    }
    unsigned long pixel(int x, int y) const {
        XImage* image = XGetImage(display_, DefaultRootWindow(display_), x, y, 1, 1, AllPlanes, ZPixmap);
        if (!image) return 0;
        unsigned long value = XGetPixel(image, 0, 0) & 0xFFFFFF;
        XDestroyImage(image);
        return value;
    }

private:
    Display* display_ = nullptr;
};

// Waits until the screen's centre shows something drawn: neither what was
// there before (the root window) nor black (a window mapped before its first
// frame). False after the guard.
inline bool wait_for_drawn_centre(const Screen& screen, unsigned long before, std::chrono::milliseconds guard) {
    return wait_until(
        [&] {
            unsigned long now = screen.centre();
            return now != before && now != 0;
        },
        guard);
}

// The top-left corner of the first mapped window on the server, once one
// is there.
inline std::optional<std::pair<int, int>> window_origin(const std::string& display) {
    Display* d = XOpenDisplay(display.c_str());
    if (!d) return std::nullopt;
    std::optional<std::pair<int, int>> origin;
    XWindow root = DefaultRootWindow(d), parent = 0, *children = nullptr;
    unsigned count = 0;
    if (XQueryTree(d, root, &root, &parent, &children, &count)) {
        for (unsigned i = 0; i < count && !origin; ++i) {
            XWindowAttributes a;
            if (XGetWindowAttributes(d, children[i], &a) && a.map_state == IsViewable && a.width > 100)
                origin = std::pair{a.x, a.y};
        }
        if (children) XFree(children);
    }
    XCloseDisplay(d);
    return origin;
}

// Runs a command line tool to the end (xdotool and the like).
inline bool run_tool(const std::vector<std::string>& args, const std::vector<std::string>& env) {
    pid_t pid = fork();
    if (pid == 0) {
        for (const auto& e : env) putenv(const_cast<char*>(e.c_str()));
        int null = open("/dev/null", O_RDWR);
        dup2(null, 1);
        dup2(null, 2);
        std::vector<char*> argv;
        for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execvp(argv[0], argv.data());
        _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// A left click at a point of the screen, through the XTest extension (which
// SDL sees as real input).
inline bool click(const std::string& display, int x, int y) {
    return run_tool({"xdotool", "mousemove", std::to_string(x), std::to_string(y), "click", "1"},
                    {"DISPLAY=" + display});
}

// A stand-in for the file dialog that answers with `file`; it touches
// `asked` when it starts, so the time of the answer is known. Put the
// folder it returns first on PATH.
inline std::filesystem::path answering_dialog(const std::filesystem::path& folder, const std::filesystem::path& file,
                                              const std::filesystem::path& asked) {
    auto bin = folder / "bin";
    std::filesystem::create_directories(bin);
    auto script = bin / "zenity";
    {
        std::ofstream out(script);
        out << "#!/bin/sh\n: > '" << asked.string() << "'\nprintf '%s\\n' '" << file.string() << "'\n";
    }
    std::filesystem::permissions(script, std::filesystem::perms::owner_all);
    return bin;
}

inline std::string path_with(const std::filesystem::path& first) {
    const char* path = std::getenv("PATH");
    return "PATH=" + first.string() + ":" + (path ? path : "/usr/bin:/bin");
}

}  // namespace app_bench
