#include "app/shell/guard.hpp"

#include <cstdio>
#include <cstdlib>
#include <exception>

#include "app/shell/crash_log.hpp"
#include "platform/crash.hpp"

namespace app::shell {

void run_guarded(std::unique_ptr<VideoEditorApp>& state, const std::function<void()>& body) {
    try {
        body();
    } catch (...) {
        platform::crash::report(describe(std::current_exception()));
        state.reset();
        leave(failure_status);
    }
}

void leave(int status) {
    std::fflush(stdout);
    std::fflush(stderr);
#ifdef _WIN32
    // mingw's C library has no quick_exit; no at_quick_exit handlers are
    // registered, so ending without destructors is the same.
    std::_Exit(status);
#else
    std::quick_exit(status);
#endif
}

}  // namespace app::shell
