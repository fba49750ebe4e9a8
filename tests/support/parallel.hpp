// Runs test cases several at a time, for suites of slow real-tool cases.
#pragma once

#include <algorithm>
#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "platform/environment.hpp"

namespace testing_support {

// Each case's failure text, empty when it passed; at most `most` at once.
template <class T, class F>
std::vector<std::string> run_parallel(const std::vector<T>& cases, F run_one, unsigned most = 8) {
    std::vector<std::string> failures(cases.size());
    std::atomic<std::size_t> next{0};
    std::vector<std::thread> workers;
    const unsigned count = std::clamp(platform::processor_count(), 2u, std::max(most, 2u));
    for (unsigned i = 0; i < count; ++i)
        workers.emplace_back([&] {
            for (std::size_t at; (at = next++) < cases.size();) failures[at] = run_one(cases[at]);
        });
    for (auto& worker : workers) worker.join();
    return failures;
}

}  // namespace testing_support
