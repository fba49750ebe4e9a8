// Opening a media file: the probe (the one wait on the interface thread),
// then the editor is set up for the file (app/ops/adopt_media.hpp) and the
// old file's previews, thumbnails, decodes and black-bar measurement are
// dropped.
#pragma once

#include <filesystem>

#include "app/ops/adopt_media.hpp"
#include "app/state/video_editor_app.hpp"

namespace app::ops {

// Ends reopen mode going back to the stashed settings, probes the file and adopts it. A file
// that cannot be opened leaves its sentence in load_error, clears the
// preview and keeps the editing settings.
void load_media(VideoEditorApp& app, const std::filesystem::path& path);

}  // namespace app::ops
