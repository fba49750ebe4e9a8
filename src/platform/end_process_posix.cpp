#include "platform/end_process.hpp"

#include <cstdlib>

#include "platform/process.hpp"

namespace platform {

// The children's trees go first: a running export must not outlive us.
void end_process(int status) {
    kill_all_children();
    std::quick_exit(status);
}

}  // namespace platform
