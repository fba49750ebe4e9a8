// The child processes of this test process: from /proc on POSIX, from a
// process snapshot on Windows; and a wait for a condition.
#pragma once

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#ifndef _WIN32
#include <unistd.h>
#endif

namespace preview_testing {

#ifdef _WIN32
// The running children (an ended child leaves the list even while its
// handle is still open). In the test support, away from <windows.h>.
std::vector<int> child_pids();
// The program file of a process (its arguments are not readable simply from
// outside); empty once the process is gone.
std::string command_line(int pid);
#else
// The child processes of `parent`, read from /proc.
inline std::vector<int> children_of(int parent) {
    std::vector<int> pids;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator("/proc", ec)) {
        std::ifstream stat(entry.path() / "stat");
        std::string line;
        if (!std::getline(stat, line)) continue;
        auto close = line.rfind(')');
        if (close == std::string::npos) continue;
        char state = 0;
        int ppid = 0;
        if (std::sscanf(line.c_str() + close + 1, " %c %d", &state, &ppid) != 2) continue;
        if (ppid == parent) pids.push_back(std::stoi(entry.path().filename().string()));
    }
    return pids;
}

// The child processes of this test process.
inline std::vector<int> child_pids() { return children_of(::getpid()); }

// The command line of a process, arguments separated by NUL; empty once the
// process is gone (a read of a vanished process fails with ESRCH).
inline std::string command_line(int pid) {
    std::string text;
    if (std::FILE* file = std::fopen(("/proc/" + std::to_string(pid) + "/cmdline").c_str(), "rb")) {
        char buffer[4096];
        std::size_t n = 0;
        while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0) text.append(buffer, n);
        std::fclose(file);
    }
    return text;
}
#endif

// Waits (as a hang guard only) until the predicate holds.
template <class Predicate>
bool eventually(Predicate predicate, std::chrono::seconds guard = std::chrono::seconds(20)) {
    auto until = std::chrono::steady_clock::now() + guard;
    while (!predicate()) {
        if (std::chrono::steady_clock::now() > until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

}  // namespace preview_testing
