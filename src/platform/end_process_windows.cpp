#include "platform/end_process.hpp"

// Before windows.h, whose macros would replace its constants.
#include "platform/process.hpp"

#include <cstdlib>

namespace platform {

// The children's trees go first: a running export must not outlive us.
// mingw's C library has no quick_exit; no at_quick_exit handlers are
// registered, so ending without destructors is the same.
void end_process(int status) {
    kill_all_children();
    std::_Exit(status);
}

}  // namespace platform
