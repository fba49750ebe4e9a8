// The open file's audio streams and the tracks exported from them.
#pragma once

#include <optional>
#include <vector>

#include "engine/audio/settings.hpp"
#include "engine/media/probe.hpp"

namespace app {

struct AudioTracks {
    std::vector<AudioStreamInfo> audio_streams;
    std::vector<AudioTrack> tracks;
    std::optional<Sidechain> sidechain;  // not saved
    bool changed_while_held = false;  // an edit waits for the frame's end, or a held widget's release
};

}  // namespace app
