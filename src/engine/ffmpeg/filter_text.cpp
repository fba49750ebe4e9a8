#include "engine/ffmpeg/filter_text.hpp"

#include <algorithm>

namespace ffmpeg {

namespace {

std::string escape_each(std::string_view value, std::string_view specials) {
    std::string out;
    out.reserve(value.size() + 8);
    for (char c : value) {
        if (specials.find(c) != std::string_view::npos) out.push_back('\\');
        out.push_back(c);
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
        option_level = escape_each(value, "':\\");
    }
    return escape_each(option_level, "',;[\\]");
}

std::string filter_path(std::string_view path) {
    std::string out(path);
#ifdef _WIN32
    std::replace(out.begin(), out.end(), '\\', '/');
#endif
    return out;
}

}  // namespace ffmpeg
