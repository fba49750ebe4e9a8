#include "platform/end_process.hpp"

#include <cstdlib>

namespace platform {

// mingw's C library has no quick_exit; no at_quick_exit handlers are
// registered, so ending without destructors is the same.
void end_process(int status) { std::_Exit(status); }

}  // namespace platform
