// What the installed FFmpeg can write, and the codec choices that follow the
// container. Every question answers yes until the tool check has answered.
#pragma once

#include <string_view>

#include "app/state/video_editor_app.hpp"

namespace app::ops {

// "copy" always; otherwise whether the build lists the encoder (yes while
// there is no check or no listing).
bool can_encode(const VideoEditorApp& app, std::string_view encoder);
// Whether the build lists the container's muxer (yes while there is no
// check or no listing, and for a name without a muxer).
bool can_write_container(const VideoEditorApp& app, std::string_view container);
// After a container change: a codec the container refuses becomes the first
// allowed one the build can encode (the first allowed one when it lists
// none of them). "copy" stays. Saving and rebuilding are left to the caller.
void snap_codecs_to_container(VideoEditorApp& app);

}  // namespace app::ops
