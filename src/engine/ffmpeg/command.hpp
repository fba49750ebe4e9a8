// The export command line of one output job and pass, its stored text form,
// the one-line form, and the encoder preset lists.
//
// Text form: pieces (one argument, or options with their values separated by
// single spaces) joined by space, backslash, line feed, two spaces. Paths,
// graphs, the pass log prefix, x265 parameters and the mixed audio label are
// written between double quotes, unescaped; they must hold no double quote.
#pragma once

#include <optional>
#include <span>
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
// The same with the video filter chain already built by
// `build_video_filter_chain(spec)`: two passes and many outputs share it.
std::string generate_command(const CommandSpec& spec, std::string_view video_chain);
// The pieces that map and filter the sound, for the commands that keep it
// (all but a first pass and an animation); the frame size has no say in them.
std::vector<std::string> audio_mapping(const CommandSpec& spec);
// The same with the sound's pieces too already built by `audio_mapping(spec)`:
// the outputs of one export share them.
std::string generate_command(const CommandSpec& spec, std::string_view video_chain,
                             std::span<const std::string> audio_mapping);

// The first path of the CommandSpec that a command cannot carry because it holds a
// double quote (source, output, font, noise-reduction model), as a sentence.
std::optional<std::string> command_path_problem(const CommandSpec& spec);

// The distinct ffmpeg filter names the export uses, in order of first use.
std::vector<std::string> filters_in_use(const CommandSpec& spec);

// The sentence for a source path that holds a double quote; none otherwise.
std::optional<std::string> source_path_problem(std::string_view path);

// Whether the CommandSpec's ducking applies: both of its tracks are exported and differ.
bool sidechain_active(const CommandSpec& spec);

// The length of the line continuation at `at` outside quotes: a backslash,
// blanks, then one or more line breaks; 0 when there is none.
std::size_t continuation_length(std::string_view text, std::size_t at);

// The one-line form: every continuation outside quotes followed by two
// spaces of indent becomes one space, so generated arguments stand two
// spaces apart and every command splits into the same arguments as before.
std::string flatten_command(std::string_view command);

}  // namespace ffmpeg
