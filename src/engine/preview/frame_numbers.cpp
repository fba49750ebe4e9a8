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
    return std::fmax(duration - frame, 0.0);
}

