// The settings file's record and the state's fields, both ways.
#pragma once

#include "app/settings/app_config.hpp"
#include "app/state/video_editor_app.hpp"

namespace app {

// Takes every key's value, or its default when absent. Names outside their
// list give the list's default; numbers that reach ffmpeg are held to the
// ranges its encoders take, so a hand-edited file cannot fail every export.
// When no frame size is ticked the first one shaped like the picture is.
// A font that no longer loads leaves no default font. config_dirty is not set.
void apply_config(const AppConfig& config, VideoEditorApp& app);

// Every key present: names for the indexes, the default font's path or null.
AppConfig config_of(const VideoEditorApp& app);

}  // namespace app
