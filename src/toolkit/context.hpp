// The handle by which engine modules reach the interface: repaint requests
// from any thread, without blocking, and the predicted frame time.
#pragma once

#include <chrono>
#include <memory>

namespace toolkit {

class Context {
public:
    virtual ~Context() = default;
    // Any thread, never blocks.
    virtual void request_repaint() = 0;
    virtual void request_repaint_after(std::chrono::nanoseconds delay) = 0;
    // 1/refresh rate, 1/60 s when unknown.
    virtual std::chrono::nanoseconds predicted_frame_time() const = 0;
};

// Cloned into every worker that must wake the interface.
using ContextHandle = std::shared_ptr<Context>;

}  // namespace toolkit
