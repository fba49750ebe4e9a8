/*
 * Checks a task that runs a callable on its own thread: join hands back its result, or none if it
 * threw, and destroying the task waits for the thread.
 */
#include <atomic>
#include <chrono>
#include <stdexcept>
#include <thread>

#include <gtest/gtest.h>

#include "base/scoped_task.hpp"

namespace {

TEST(ScopedTask, JoinGivesTheResultOrNoneAfterAnException) {
    ScopedTask<int> answer([] { return 42; });
    ScopedTask<int> fault([]() -> int { throw std::runtime_error("boom"); });
    EXPECT_EQ(answer.join(), 42);
    EXPECT_EQ(fault.join(), std::nullopt);
    EXPECT_EQ(fault.join(), std::nullopt);  // joining twice is harmless
}

TEST(ScopedTask, DroppingWaitsForTheThread) {
    std::atomic<bool> finished{false};
    {
        ScopedTask<int> slow([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            finished = true;
            return 0;
        });
    }
    // Nothing called join, so the destructor must have done the waiting.
    EXPECT_TRUE(finished);
}

}  // namespace
