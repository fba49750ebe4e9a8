// The system asking the program to end: SIGTERM, SIGINT and SIGHUP on
// POSIX; Ctrl+C, Ctrl+Break and closing the console (log-off, shut-down) on
// Windows.
#pragma once

#include <functional>

namespace platform {

// Calls `stop` on a thread of its own (never inside a signal handler) each
// time the system asks the program to end. Once per process; a later call
// does nothing. On Windows the program ends when the console's close, log-off
// or shut-down handler returns: it waits there a few seconds, so that `stop`
// can let the program save and end by itself first.
void on_termination(std::function<void()> stop);

}  // namespace platform
