#include "engine/media/media.hpp"

#include <cmath>
#include <cstdint>
#include <limits>

#include <fmt/format.h>

#include "base/text.hpp"

namespace media {

std::string format_duration(double seconds) {
    double clamped = std::fmax(seconds, 0.0);  // NaN gives 0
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
    if (!std::isfinite(total)) return std::nullopt;
    return total;
}

bool is_deep_pix_fmt(std::string_view name) {
    if (name.size() > 1 && (name.ends_with("le") || name.ends_with("be"))) name.remove_suffix(2);
    std::size_t digits_start = name.size();
    while (digits_start > 0 && name[digits_start - 1] >= '0' && name[digits_start - 1] <= '9') --digits_start;
    std::string_view base = name.substr(0, digits_start), digits = name.substr(digits_start);
    if (digits.empty() || base.empty()) return false;
    auto bits = text::parse_unsigned(digits);
    if (!bits || *bits > std::numeric_limits<std::uint32_t>::max()) return false;
    if (base.ends_with("p") || base.ends_with("gray") || base.ends_with("ya")) return *bits > 8;
    if (base.ends_with("rgb") || base.ends_with("bgr") || base.ends_with("rgba") || base.ends_with("bgra"))
        return *bits == 48 || *bits == 64;
    return false;
}

}  // namespace media
