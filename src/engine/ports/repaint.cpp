/*
 * Asks the interface for another frame, almost at once or after a delay plus the predicted frame
 * time.
 */
#include "engine/ports/repaint.hpp"

#include <limits>

namespace repaint {

void wake(ports::Context& context) { context.request_repaint_after(std::chrono::nanoseconds(1)); }

void wake_in(ports::Context& context, std::chrono::nanoseconds delay) {
    using std::chrono::nanoseconds;
    nanoseconds frame = context.predicted_frame_time();
    if (frame < nanoseconds::zero()) frame = nanoseconds::zero();
    if (delay < nanoseconds::zero()) delay = nanoseconds::zero();
    // Compared by subtraction, since adding first could overflow; a sum too large becomes the
    // maximum.
    nanoseconds total = delay > nanoseconds::max() - frame ? nanoseconds::max() : delay + frame;
    context.request_repaint_after(total);
}

}  // namespace repaint
