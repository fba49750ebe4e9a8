// Ending the program at once, without running static destructors: worker
// threads may still hold the objects they would tear down. The trees of the
// running children are killed first.
#pragma once

namespace platform {

[[noreturn]] void end_process(int status);

}  // namespace platform
