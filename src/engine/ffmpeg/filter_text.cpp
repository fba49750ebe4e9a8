#include "engine/ffmpeg/filter_text.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "base/text.hpp"

namespace ffmpeg {

namespace {

// What ffmpeg's token reader skips at the start and end of a value.
constexpr std::string_view blanks = " \n\t\r";

std::string escape_each(std::string_view value, std::string_view specials) {
    std::string out;
    out.reserve(value.size() + 8);
    for (char c : value) {
        if (specials.find(c) != std::string_view::npos) out.push_back('\\');
        out.push_back(c);
    }
    return out;
}

// ffmpeg's token reader drops blanks at either end of a token unless they
// are escaped; both levels of a graph read through it.
std::string escape_ends(std::string text) {
    const std::size_t first = text.find_first_not_of(blanks);
    const std::size_t lead = first == std::string::npos ? text.size() : first;
    const std::size_t last = text.find_last_not_of(blanks);
    const std::size_t trail = last == std::string::npos ? 0 : text.size() - 1 - last;
    if (lead == 0 && trail == 0) return text;
    std::string out;
    out.reserve(text.size() + lead + trail);
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (i < lead || text.size() - i <= trail) out.push_back('\\');
        out.push_back(text[i]);
    }
    return out;
}

}  // namespace

std::string filter_value(std::string_view value) {
    std::string option_level;
    if (value.find('\'') == std::string_view::npos) {
        option_level.reserve(value.size() + 2);
        option_level.push_back('\'');
        option_level.append(value);
        option_level.push_back('\'');
    } else {
        option_level = escape_ends(escape_each(value, "':\\"));
    }
    return escape_ends(escape_each(option_level, "',;[\\]"));
}

std::string filter_path(std::string_view path) {
    std::string out(path);
    // A format rule, not an OS service: only Windows paths use backslashes.
#ifdef _WIN32
    std::replace(out.begin(), out.end(), '\\', '/');
#endif
    return out;
}

std::string x265_param_value(std::string_view value) { return escape_each(value, "':\\"); }

std::string pixel_text(float value) {
    std::string out = text::fixed(static_cast<double>(value), 1);
    if (out.size() >= 2 && out.compare(out.size() - 2, 2, ".0") == 0) out.resize(out.size() - 2);
    if (out == "-0") out = "0";
    return out;
}

std::string animation_rate_text(double value) {
    // fmax first: a NaN rate becomes the lowest one.
    std::string out = text::fixed(std::fmin(std::fmax(value, 0.1), 240.0), 2);
    while (!out.empty() && out.back() == '0') out.pop_back();
    while (!out.empty() && out.back() == '.') out.pop_back();
    return out;
}

std::string frame_rate_text(double fps) {
    char buffer[400];
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, fps, std::chars_format::fixed);
    if (ec != std::errc()) return "0";
    return std::string(buffer, end);
}

}  // namespace ffmpeg
