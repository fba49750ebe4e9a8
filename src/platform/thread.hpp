// Worker threads: every one is started by `spawn`, which names it, and
// catches whatever escapes its body so that the failure is written to the
// crash log instead of ending the program.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <thread>

namespace platform {

// Names the calling thread for the crash log and, cut to what the system
// keeps (15 bytes on Linux), for debuggers.
void set_current_thread_name(std::string_view name);

// The name given by set_current_thread_name; else the system's name when it
// differs from the program's (a thread another library named); else "unnamed".
std::string current_thread_name();

// The same into a buffer, without allocating: usable in a signal handler.
// Returns the length written (the text is not terminated).
std::size_t current_thread_name(char* out, std::size_t size) noexcept;

// Starts `body` on a new thread named `name` (empty: unnamed). An exception
// leaving the body is written to the crash log and printed to standard error;
// the thread then ends. A thread that cannot start throws
// std::runtime_error("failed to spawn thread: …").
std::thread spawn(std::string name, std::function<void()> body);

}  // namespace platform
