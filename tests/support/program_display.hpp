// For test programs that start the real tolvanek under a private Xvfb
// server. Header only; POSIX programs only.
#pragma once

#include <signal.h>
#include <sys/prctl.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "xvfb.hpp"

extern char** environ;

namespace testing_support {

// The server the program's window opens on, room for the 1440 x 1200 window.
struct ProgramDisplay {
    static inline std::string name;
    static inline pid_t server = -1;
};

// Registered as a GoogleTest environment: orphans of the program come to
// this process (so a left-over child shows), and the server starts.
class ProgramDisplayEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        prctl(PR_SET_CHILD_SUBREAPER, 1);
        const Xvfb& xvfb = private_display("1600x1300x24");
        ProgramDisplay::name = xvfb.display();
        ProgramDisplay::server = static_cast<pid_t>(xvfb.id());
        ASSERT_FALSE(ProgramDisplay::name.empty()) << "Xvfb gave no display";
    }
};

// Every program that includes this starts the server before its first test.
[[maybe_unused]] inline ::testing::Environment* const program_display_environment =
    ::testing::AddGlobalTestEnvironment(new ProgramDisplayEnvironment);

// This process's environment without the display, data-folder and frame-log
// variables, nor any variable `add` sets; then `add`.
inline std::vector<std::string> program_environment(const std::vector<std::string>& add) {
    auto named = [](std::string_view entry, std::string_view name) {
        return entry.size() > name.size() && entry.starts_with(name) && entry[name.size()] == '=';
    };
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        const std::string_view entry = *e;
        bool drop = false;
        for (std::string_view name : {"DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER", "APPDATA", "TOLVANEK_FRAME_LOG"})
            drop = drop || named(entry, name);
        for (const std::string& a : add) drop = drop || named(entry, std::string_view(a).substr(0, a.find('=')));
        if (!drop) env.emplace_back(entry);
    }
    env.insert(env.end(), add.begin(), add.end());
    return env;
}

#ifdef TOLVANEK_PROGRAM
// Starts the program with exactly the environment `env`, its standard error
// going to `stderr_fd`; its process id.
inline pid_t start_program(const std::vector<std::string>& env, int stderr_fd) {
    pid_t pid = fork();
    if (pid == 0) {
        dup2(stderr_fd, 2);
        std::vector<char*> envp;
        for (const auto& e : env) envp.push_back(const_cast<char*>(e.c_str()));
        envp.push_back(nullptr);
        char* argv[] = {const_cast<char*>(TOLVANEK_PROGRAM), nullptr};
        execve(TOLVANEK_PROGRAM, argv, envp.data());
        _exit(127);
    }
    return pid;
}
#endif

// Waits for the program to end (a hang guard only): its wait status, or -1
// when the guard passed and it was killed.
inline int wait_for_end(pid_t pid, std::chrono::seconds guard) {
    int status = 0;
    const auto give_up = std::chrono::steady_clock::now() + guard;
    while (waitpid(pid, &status, WNOHANG) != pid) {
        if (std::chrono::steady_clock::now() > give_up) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return status;
}

}  // namespace testing_support
