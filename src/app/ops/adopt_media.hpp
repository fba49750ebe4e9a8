// The open file's facts: installing a probed file's in the editor (for
// opening a file and for restoring a queued batch's source), and its frame
// index.
#pragma once

#include <filesystem>

#include "app/state/video_editor_app.hpp"

namespace app::ops {

// Installs probed facts: IN, OUT and their texts, the output folder when
// empty, tone-mapping for HDR, the tracks, the preview engine, the view.
// Does not rebuild the jobs.
void adopt_media(VideoEditorApp& app, const std::filesystem::path& path, MediaInfo facts);

// The open file's frame times, for what needs its key frames (a stream copy):
// starts the scan when the file has no index yet, and never waits for it.
// None while the scan runs or without a file.
const media::FrameTimes* ensure_frame_index(VideoEditorApp& app);

}  // namespace app::ops
