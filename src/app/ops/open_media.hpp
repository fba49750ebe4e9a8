// Opening a media file: the probe (the one wait on the interface thread),
// then the editor is set up for the file and the old file's previews,
// thumbnails, decodes and black-bar measurement are dropped.
#pragma once

#include <filesystem>

#include "app/state/video_editor_app.hpp"

namespace app::ops {

// Ends reopen mode going back to the stashed settings, probes the file and adopts it. A file
// that cannot be opened leaves its sentence in load_error, clears the
// preview and keeps the editing settings.
void load_media(VideoEditorApp& app, const std::filesystem::path& path);

// Installs probed facts: IN, OUT and their texts, the output folder when
// empty, tone-mapping for HDR, the tracks, the preview engine, the view.
// Does not rebuild the jobs.
void adopt_media(VideoEditorApp& app, const std::filesystem::path& path, MediaInfo facts);

// The open file's frame times, for what needs its key frames (a stream copy):
// starts the scan when the file has no index yet, and never waits for it.
// None while the scan runs or without a file.
const media::FrameTimes* ensure_frame_index(VideoEditorApp& app);

}  // namespace app::ops
