/*
 * Sleeps with the standard library alone; a deadline already past returns at once.
 */
#include <thread>

#include "platform/sleep.hpp"

namespace platform {

void sleep_until_precisely(std::chrono::steady_clock::time_point deadline) { std::this_thread::sleep_until(deadline); }

}  // namespace platform
