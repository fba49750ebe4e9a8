// Building the application state at start-up.
#pragma once

#include <filesystem>
#include <memory>

#include "app/state/video_editor_app.hpp"
#include "engine/ports/audio_output.hpp"

namespace app::ops {

struct StartUp {
    ports::ContextHandle context;
    std::filesystem::path config;  // config.json
    // What the player plays through; none: the preview is silent. The
    // device opens when playback first starts, never here.
    ports::AudioOpener audio_output = {};
    // The window was opened with the interface fonts already.
    bool fonts_installed = false;
    // The installed-font scan and the tool check wait for the caller's
    // `start_background_work` (the program calls it once its first frame is
    // built, so that neither competes with building it).
    bool background_later = false;
};

// Interface fonts (the toolkit's body style is 13 pt), the installed-font
// scan, the settings, then the tool check. Opens no media file, whatever the settings hold, and
// leaves config_dirty false.
std::unique_ptr<VideoEditorApp> start_up(const StartUp& start);

// The installed-font scan and the tool check.
void start_background_work(VideoEditorApp& app);

}  // namespace app::ops
