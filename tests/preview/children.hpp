// The child processes of this test process, read from /proc.
#pragma once

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

namespace preview_testing {

inline std::vector<int> child_pids() {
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
        if (ppid == ::getpid()) pids.push_back(std::stoi(entry.path().filename().string()));
    }
    return pids;
}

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
