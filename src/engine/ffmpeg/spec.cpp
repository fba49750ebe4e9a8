/*
 * Assigns an output mode by passing on the whole variant, whichever alternative it holds.
 */
#include "engine/ffmpeg/spec.hpp"

OutputMode& OutputMode::operator=(const OutputMode& other) {
    kind = other.kind;
    return *this;
}

OutputMode& OutputMode::operator=(OutputMode&& other) noexcept {
    kind = std::move(other.kind);
    return *this;
}
