/*
 * Takes the scale from an environment variable, or 1 when it is unset or empty.
 */
#include "platform/display_scale.hpp"

#include <charconv>
#include <cstdlib>
#include <string_view>

namespace platform {

float display_scale(void*) {
    const char* text = std::getenv("TOLVANEK_UI_SCALE");
    if (!text || !*text) return 1.0f;
    const std::string_view s(text);
    float value = 0;
    const auto [end, error] = std::from_chars(s.data(), s.data() + s.size(), value);
    // The whole text must parse: "1.5" gives 1.5, "1.5x" gives 0.
    return error == std::errc() && end == s.data() + s.size() ? value : 0.0f;
}

}  // namespace platform
