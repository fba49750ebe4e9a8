// The export command line of one output job and pass, its stored text form,
// the one-line form, and the encoder preset lists.
//
// Text form: pieces (one argument, or options with their values separated by
// single spaces) joined by space, backslash, line feed, two spaces. Paths,
// graphs, the pass log prefix, x265 parameters and the mixed audio label are
// written between double quotes, unescaped; they must hold no double quote.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/ffmpeg/spec.hpp"

namespace ffmpeg {

// Between two pieces of the stored command text.
inline constexpr std::string_view command_joint = " \\\n  ";

// The command text. Total: every spec gives a command; paths holding a double
// quote must be refused beforehand (`command_path_problem`).
std::string generate_command(const CommandSpec& spec);

// The first path of the CommandSpec that a command cannot carry because it holds a
// double quote (source, output, font, noise-reduction model), as a sentence.
std::optional<std::string> command_path_problem(const CommandSpec& spec);

// Whether the CommandSpec's ducking applies: both of its tracks are exported and differ.
bool sidechain_active(const CommandSpec& spec);

// The one-line form: every continuation (backslash, line break, two spaces)
// becomes one space, so generated arguments stand two spaces apart.
std::string flatten_command(std::string_view command);

// The preset names an encoder offers, fastest first; empty when it has none.
std::vector<std::string> encoder_presets(std::string_view encoder);

}  // namespace ffmpeg
