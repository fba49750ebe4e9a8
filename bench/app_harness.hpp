// Running the program under a private Xvfb server for the application
// benchmarks, and reading the frame log it writes (TOLVANEK_FRAME_LOG).
#pragma once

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

}  // namespace app_bench
