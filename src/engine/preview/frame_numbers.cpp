#include "engine/preview/frame_numbers.hpp"

#include <cmath>

#include "base/text.hpp"

std::int64_t frame_index_at(double t, double start, double fps) {
    double ms = std::round(t * 1000.0) / 1000.0;
    double index = std::ceil((ms - start) * fps - 1e-6);
    std::int64_t n = numeric::saturate<std::int64_t>(index);
    return n < 0 ? 0 : n;
}

double frame_time(std::int64_t n, double start, double fps) {
    if (n < 1) return 0.0;
    return std::fmax(start + static_cast<double>(n) / fps - 0.0015, 0.0);
}

double last_frame_time(double duration, double fps) {
    double frame = fps > 0 && std::isfinite(fps) ? 1.0 / fps : 0.0;
    // Down to whole milliseconds, as decode times are written: rounded to
    // nearest, 3.96667 s would become 3.967, past the last frame's start.
    // The small lift keeps a start already on a millisecond (9.96 s
    // computed as 9.9599999...) where it is.
    double last = std::floor((duration - frame) * 1000.0 + 1e-6) / 1000.0;
    return std::fmax(last, 0.0);
}

