// The preview engine's objects and what the timeline asks of them.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>

#include "engine/preview/player.hpp"
#include "engine/preview/scrub.hpp"
#include "engine/preview/thumbs.hpp"

namespace app {

// What the scrub decoder is asked to show at the end of each frame.
enum class ScrubTarget : std::uint8_t { Hover = 0, In = 1, Out = 2, Playhead = 3 };

struct CropDrag {
    std::size_t variant = 0;
    std::array<float, 2> press{0, 0};
    float zoom = 1;
    float cx = 0.5f;
    float cy = 0.5f;
};

struct Preview {
    player::VideoPlayer player;
    scrub::ScrubDecoder scrub;
    thumbs::Thumbnails thumbs;
    std::uint8_t thumb_level = 0;
    std::optional<double> hover_time;     // set by the timeline each frame
    std::optional<double> pending_still;  // awaited after a seek while not playing
    ScrubTarget scrub_target = ScrubTarget::Hover;
    bool stepping = false;
    std::optional<CropDrag> crop_drag;
    float grab_offset = 0;
};

}  // namespace app
