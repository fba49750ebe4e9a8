// The playback audio decode: the enabled tracks side by side as raw stereo
// on one pipe, for the mixer.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/process.hpp"

namespace player {

// The playback audio command for the enabled streams (ordinals, in mix
// order) from time t of a source lasting `duration` seconds.
platform::ProcessSpec audio_command(const std::filesystem::path& ffmpeg, const std::string& media_path,
                                    const std::vector<std::uint32_t>& streams, double t, double duration);

}  // namespace player
