// Export problems: everything that would make the current export fail,
// as sentences that name what to change, sorted into the topics that decide
// where they are shown. Any problem blocks queueing. Also the sentences of
// the output jobs' failing command checks.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/state/outputs.hpp"
#include "engine/audio/settings.hpp"
#include "engine/ffmpeg/spec.hpp"
#include "engine/media/frame_index.hpp"
#include "engine/framing/framing.hpp"
#include "engine/media/probe.hpp"
#include "engine/media/tools.hpp"
#include "engine/overlay/overlay.hpp"

namespace app {

using Problem = std::pair<ProblemTopic, std::string>;

// What the black-bar measurement says for the open file and the current IN
// and OUT: still to come (or made for other times), in force, or failed.
struct BarsStatus {
    enum class Kind : std::uint8_t { Pending, Ready, Failed };
    Kind kind = Kind::Pending;
    std::string error;  // Failed
};

// The values of one rebuild that the problems are judged on.
struct ProblemInputs {
    const OutputMode* mode = nullptr;
    std::string_view container;    // lower-case name, as in CONTAINERS
    std::string_view video_codec;
    std::string_view audio_codec;  // "libmp3lame" for audio only
    std::string_view output_dir;
    std::string_view input;        // the source path text given to the commands
    bool tonemap = false;
    const MediaInfo* media = nullptr;
    double in_secs = 0;
    double out_secs = 0;
    std::span<const AudioTrack> tracks;
    std::span<const std::string> models;
    std::span<const framing::FrameVariant> variants;
    std::span<const std::optional<std::size_t>> exported;  // selected variants
    framing::PictureBounds bounds;
    std::span<const OutputJob> jobs;
    bool some_video_filter = false;
    std::span<const std::string> filters_in_use;
    const ToolCheck* tools = nullptr;
    BarsStatus bars;
    std::span<const TextBox> texts;
    // A video copy: what it really writes, once the key frames are known.
    std::optional<media::CopyRange> copy;
    bool key_frames_pending = false;
};

// The encoders a container accepts besides "copy"; none when any goes.
std::optional<std::span<const std::string_view>> allowed_video_codecs(std::string_view container);
std::optional<std::span<const std::string_view>> allowed_audio_codecs(std::string_view container);

// "WEBM does not support video codec 'libx264' (allowed: libvpx-vp9, copy)",
// or nothing when the codec is allowed.
std::optional<std::string> container_compatibility_errors(std::optional<std::span<const std::string_view>> allowed,
                                                          std::string_view kind, std::string_view codec,
                                                          std::string_view container_upper);

// The problems in their fixed order.
std::vector<Problem> export_problems(const ProblemInputs& in);

// The failing checks of the jobs: nothing while problems stand; "pass N: "
// before the first failing pass of a two-pass job; "{name} output: " before
// each when the outputs are to be named.
std::vector<std::string> check_failures(std::span<const OutputJob> jobs, bool problems_stand, bool name_outputs);

}  // namespace app
