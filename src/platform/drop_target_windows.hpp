// The Windows drop target itself, for the code and tests that call it
// directly. Windows only.
#pragma once

#include <memory>

#include "platform/drop_target.hpp"
#include "platform/windows.hpp"

#include <ole2.h>

namespace platform {

// A drop target that reports file lists (CF_HDROP) to `inbox`; the caller
// holds its one reference.
IDropTarget* new_drop_target(std::shared_ptr<DropInbox> inbox);

}  // namespace platform
