// The system asking the program to end: SIGTERM, SIGINT and SIGHUP on
// POSIX; Ctrl+C, Ctrl+Break and closing the console (log-off, shut-down) on
// Windows.
#pragma once

#include <functional>

namespace platform {

// Calls `stop` on a thread of its own (never inside a signal handler) when
// the system asks the program to end. `stop` answers whether it took the
// request; when it did not, or when a second request comes, the program ends
// as it would without this. Once per process; a later call does nothing. On
// Windows the program ends when the console's close, log-off or shut-down
// handler returns: it waits there a few seconds, so that the program can
// save and end by itself first.
void on_termination(std::function<bool()> stop);

}  // namespace platform
