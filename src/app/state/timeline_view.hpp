// The visible window of the timeline, in seconds of the source.
#pragma once

namespace app {

struct TimelineView {
    double start = 0;
    double span = 1;
};

}  // namespace app
