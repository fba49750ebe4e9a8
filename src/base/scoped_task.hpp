// A thread whose result is taken by joining it, for work scoped to one call.
// No exception leaves the thread: one that ends by an exception yields no
// result. The thread is joined at the latest when the task is dropped, so an
// early return or an exception on the calling thread never leaves it running.
#pragma once

#include <optional>
#include <thread>
#include <type_traits>
#include <utility>

template <class T>
class ScopedTask {
public:
    // Starts the thread; throws std::system_error when it cannot be created.
    template <class F>
    explicit ScopedTask(F work)
        : thread_([this, work = std::move(work)]() mutable {
              try {
                  result_.emplace(work());
              } catch (...) {
                  result_.reset();
              }
          }) {}

    ScopedTask(const ScopedTask&) = delete;
    ScopedTask& operator=(const ScopedTask&) = delete;

    // Waits for the thread; none when it ended by an exception.
    std::optional<T> join() {
        if (thread_.joinable()) thread_.join();
        return std::move(result_);
    }

private:
    std::optional<T> result_;  // declared first: alive while the thread runs
    std::jthread thread_;
};
