// The audio filter chain of one exported track, the encoder's channel-layout
// filter, and the audio codec arguments.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/audio/settings.hpp"
#include "base/result.hpp"

struct CommandSpec;

namespace ffmpeg {

// The channel layouts libopus accepts (it refuses e.g. "5.1(side)"). The
// sample format is fixed too: after a filter that outputs doubles (the
// levellers, amix) the converter that ffmpeg would insert before the encoder
// cannot pick a layout, and the run fails.
inline constexpr std::string_view opus_layout_filter =
    "aformat=channel_layouts=mono|stereo|3.0|quad|5.0|5.1|6.1|7.1:sample_fmts=flt";

// The track's filters joined by ",", or empty text when the settings ask for
// no processing. `models` are the noise-reduction model paths that
// `denoise_model` indexes; `sample_rate` is the track's own rate, restored
// after loudness normalisation (48000 when unknown), and `layout` the channel
// layout that resample keeps: with the source opened by a seek before the
// input, ffmpeg 5.1 cannot pick a layout for a rate-only format after
// loudnorm. Fails only when the chosen model path holds a double quote, which
// no command line can carry.
Result<std::string, std::string> build_audio_filter_chain(const TrackSettings& settings,
                                                          const std::vector<std::string>& models,
                                                          std::optional<std::uint32_t> sample_rate,
                                                          std::optional<std::string_view> layout = std::nullopt);

// The number of channels of an ffmpeg channel layout name ("5.1(side)" 6,
// "3c" 3); none for a name this table does not know.
std::optional<unsigned> layout_channels(std::string_view layout);

// The distinct names of the filters that `build_audio_filter_chain` writes for
// these settings, in order of first use.
std::vector<std::string> audio_filter_names(const TrackSettings& settings, const std::vector<std::string>& models);

// The chain followed by the channel-layout filter when the codec is "libopus";
// otherwise the chain unchanged.
std::string with_encoder_filter(std::string chain, std::string_view audio_codec);

// Whether the export's audio passes through any filter: never for GIF and
// WebP or without tracks, always for a mix of two or more, else whether the
// one track's chain does anything (the Opus layout filter does not count).
bool audio_is_filtered(const CommandSpec& spec);

// Appends "-c:a {codec}" and, unless the codec is "copy", "-b:a 192k".
void push_audio_codec(std::vector<std::string>& args, std::string_view audio_codec);

}  // namespace ffmpeg
