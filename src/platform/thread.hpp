// Worker threads: every one is started by `spawn`, which names it, and
// catches whatever escapes its body so that the failure is written to the
// crash log instead of ending the program.
#pragma once

#include <functional>
#include <string>
#include <thread>

#include "platform/thread_name.hpp"

namespace platform {

// Starts `body` on a new thread named `name` (empty: unnamed). An exception
// leaving the body is written to the crash log and printed to standard error;
// the thread then ends. A thread that cannot start throws
// std::runtime_error("failed to spawn thread: …").
std::thread spawn(std::string name, std::function<void()> body);

}  // namespace platform
