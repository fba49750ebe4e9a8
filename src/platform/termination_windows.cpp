#include "platform/termination.hpp"

#include <atomic>
#include <utility>

#include "platform/windows.hpp"

namespace platform {

namespace {

std::function<bool()>* stop_callback = nullptr;

BOOL WINAPI on_console_event(DWORD event) {
    // Not taken: the system's own handling (the program ends).
    if (!stop_callback || !(*stop_callback)()) return FALSE;
    // The system ends the process when this returns from these events: give
    // the program time to save and end by itself (the system allows about 5 s).
    if (event == CTRL_CLOSE_EVENT || event == CTRL_LOGOFF_EVENT || event == CTRL_SHUTDOWN_EVENT) Sleep(4500);
    return TRUE;
}

}  // namespace

void on_termination(std::function<bool()> stop) {
    static std::atomic<bool> installed{false};
    if (installed.exchange(true)) return;
    // Kept for the life of the process: the handler may run during exit.
    stop_callback = new std::function<bool()>(std::move(stop));
    SetConsoleCtrlHandler(on_console_event, TRUE);
}

}  // namespace platform
