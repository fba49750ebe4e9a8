// The track settings a source audio stream starts with.
#pragma once

#include <cstdint>

#include "app/state/video_editor_app.hpp"

namespace app::ops {

// The first matching audio track default, with a noise-reduction model that
// is not in the model list dropped; the plain defaults when none matches.
TrackSettings preset_settings_for(const VideoEditorApp& app, std::uint64_t ordinal);

}  // namespace app::ops
