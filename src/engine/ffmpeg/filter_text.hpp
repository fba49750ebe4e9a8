// Text placed inside ffmpeg filter graphs.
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

}  // namespace ffmpeg
