// Sleeping to a deadline more precisely than a plain sleep does.
#pragma once

#include <chrono>

namespace platform {

// Windows' plain sleeps tick at about 15.6 ms: the wait there uses a
// high-resolution timer and spins through the last stretch.
void sleep_until_precisely(std::chrono::steady_clock::time_point deadline);

}  // namespace platform
