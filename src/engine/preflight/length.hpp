// Whether the system starts a command of this length at all.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace preflight {

// The sentence for a command the system would refuse for its length (the
// first argument is the program); none when it fits.
std::optional<std::string> length_problem(const std::vector<std::string>& arguments);

}  // namespace preflight
