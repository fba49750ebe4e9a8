// Small builders shared by the command tests.
#pragma once

#include "engine/audio/settings.hpp"

namespace command_testing {

inline TrackSettings track_settings(float volume, LevelMode mode = LevelMode::Off) {
    TrackSettings s;
    s.volume = volume;
    s.level_mode = mode;
    return s;
}

}  // namespace command_testing
