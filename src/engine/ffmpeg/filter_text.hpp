// Text placed inside ffmpeg filter graphs and encoder parameter lists: the
// escaping of free text and paths, and the number forms of filter options.
#pragma once

#include <string>
#include <string_view>

namespace ffmpeg {

// Escapes a free-text value (a path, a line of text) so that it reads back
// unchanged as one option value inside a filter graph: first for the option
// level of one filter, then for the graph level.
std::string filter_value(std::string_view value);

// A file path as written inside a filter graph: on Windows its backslashes
// become "/", so that they need no escaping. Not yet escaped.
std::string filter_path(std::string_view path);

// A value inside a "key=value:key=value" encoder parameter list (x265): a
// backslash before every single quote, colon and backslash.
std::string x265_param_value(std::string_view value);

// A pixel position or length: one decimal at most ("12", "12.2", "-3").
std::string pixel_text(float value);
// A GIF or WebP frame rate held to 0.1..240, with two decimals at most ("29.97", "30").
std::string animation_rate_text(double value);
// A decode frame rate: the shortest decimal that reads back as the same
// double, without an exponent ("25", "29.97002997002997").
std::string frame_rate_text(double fps);

}  // namespace ffmpeg
