// Repaint requests of the preview engine.
#pragma once

#include <chrono>

#include "engine/ports/gui_context.hpp"

namespace repaint {

// A repaint after the smallest delay, from any thread. Workers use the
// delayed request rather than the immediate one, so that the toolkit serves
// a burst of them with one frame.
void wake(ports::Context& context);

// A repaint after `delay` plus the predicted duration of the next frame.
// GUI thread.
void wake_in(ports::Context& context, std::chrono::nanoseconds delay);

}  // namespace repaint
