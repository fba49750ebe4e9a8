/*
 * Turns seconds into clock text and clock text into seconds, as two independent functions without
 * state.
 */
#include "base/time_code.hpp"

#include <cmath>
#include <cstdint>

#include <fmt/format.h>

#include "base/text.hpp"

namespace time_code {

std::string format_duration(double seconds) {
    double clamped = std::fmax(seconds, 0.0);  // NaN gives 0
    // Rounds before splitting, so 59.9996 gives 00:01:00.000 and never 60 seconds. Hours are not
    // wrapped and may take more than two digits.
    std::uint64_t ms = numeric::saturate<std::uint64_t>(std::round(clamped * 1000.0));
    return fmt::format("{:02}:{:02}:{:02}.{:03}", ms / 3'600'000, (ms % 3'600'000) / 60'000, (ms % 60'000) / 1'000,
                       ms % 1'000);
}

std::optional<double> parse_timecode(std::string_view input) {
    std::string_view s = text::trim(input);
    std::string_view parts[3];
    int count = 0;
    while (true) {
        std::size_t colon = s.find(':');
        // The third part takes all that is left, so "1:2:3:4" ends with "3:4", which parse_decimal
        // refuses.
        if (count == 2 || colon == std::string_view::npos) {
            parts[count++] = s;
            break;
        }
        parts[count++] = s.substr(0, colon);
        s.remove_prefix(colon + 1);
    }
    double values[3];
    for (int i = 0; i < count; ++i) {
        auto v = text::parse_decimal(parts[i]);
        if (!v) return std::nullopt;
        values[i] = *v;
    }
    double total = 0;
    switch (count) {
        case 1: total = values[0]; break;
        case 2: total = values[0] * 60.0 + values[1]; break;
        default: total = (values[0] * 3600.0 + values[1] * 60.0) + values[2]; break;
    }
    // parse_decimal accepts "inf" and "nan", and large hours can overflow; neither is a time.
    if (!std::isfinite(total)) return std::nullopt;
    return total;
}

}  // namespace time_code
