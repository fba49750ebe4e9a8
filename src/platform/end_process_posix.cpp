#include "platform/end_process.hpp"

#include <cstdlib>

namespace platform {

void end_process(int status) { std::quick_exit(status); }

}  // namespace platform
