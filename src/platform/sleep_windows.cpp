/*
 * Waits on a system timer when one can be had, then yields in a loop until the steady clock
 * reaches the deadline. That last loop is what keeps the function from returning early, also when
 * no timer could be made or set.
 */
#include <thread>

#include "platform/sleep.hpp"
#include "platform/windows.hpp"

#ifndef CREATE_WAITABLE_TIMER_HIGH_RESOLUTION
#define CREATE_WAITABLE_TIMER_HIGH_RESOLUTION 0x00000002
#endif

namespace platform {

void sleep_until_precisely(std::chrono::steady_clock::time_point deadline) {
    using namespace std::chrono_literals;
    using Clock = std::chrono::steady_clock;
    auto left = std::chrono::duration_cast<std::chrono::nanoseconds>(deadline - Clock::now());
    if (left <= 0ns) return;
    HANDLE timer = CreateWaitableTimerExW(nullptr, nullptr, CREATE_WAITABLE_TIMER_HIGH_RESOLUTION, TIMER_ALL_ACCESS);
    if (!timer) {
        // Before Windows 10 1803: a plain timer for all but the last 2 ms.
        left -= 2ms;
        // With 2 ms or less to go no timer is made, and the yield loop does the whole wait.
        if (left > 0ns) timer = CreateWaitableTimerExW(nullptr, nullptr, 0, TIMER_ALL_ACCESS);
    }
    if (timer) {
        LARGE_INTEGER due;
        // 5 ms is 5,000,000 ns, so -50,000 here.
        due.QuadPart = -static_cast<LONGLONG>(left.count() / 100);  // relative, in 100 ns units
        if (SetWaitableTimer(timer, &due, 0, nullptr, nullptr, FALSE)) WaitForSingleObject(timer, INFINITE);
        CloseHandle(timer);
    }
    while (Clock::now() < deadline) std::this_thread::yield();
}

}  // namespace platform
