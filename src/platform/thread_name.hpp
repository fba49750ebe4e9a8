// Thread names for the crash log and for debuggers.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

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

}  // namespace platform
