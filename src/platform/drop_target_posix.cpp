#include "platform/drop_target.hpp"

namespace platform {

// X11 and Wayland drops reach the program through SDL, which has no hover.
std::unique_ptr<DropTarget> DropTarget::attach(void*, std::function<void()>) { return nullptr; }

DropTarget::~DropTarget() = default;

}  // namespace platform
