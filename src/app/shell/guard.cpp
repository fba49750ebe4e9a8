/*
 * Runs a piece of work and turns an escaping exception into a log entry and a fixed exit status.
 */
#include "app/shell/guard.hpp"

#include <cstdio>
#include <cstdlib>
#include <exception>

#include "app/shell/crash_log.hpp"
#include "platform/crash.hpp"
#include "platform/end_process.hpp"

namespace app::shell {

void run_guarded(std::unique_ptr<VideoEditorApp>& state, const std::function<void()>& body) {
    try {
        body();
    } catch (...) {
        // Reported before the state is destroyed, so the entry exists even if a destructor then
        // hangs or fails.
        platform::crash::report(describe(std::current_exception()));
        state.reset();
        leave(failure_status);
    }
}

void leave(int status) {
    std::fflush(stdout);
    std::fflush(stderr);
    platform::end_process(status);
}

}  // namespace app::shell
