// Building the application state at start-up.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>

#include "app/state/video_editor_app.hpp"

namespace app::ops {

inline constexpr float body_text_points = 13.0f;

struct StartUp {
    ports::ContextHandle context;
    // Sets the size of the body text style; the toolkit's, given by the window.
    std::function<void(float points)> set_body_size;
    std::filesystem::path config;  // config.json
};

// Interface fonts, the body style, the installed-font scan, the settings,
// then the tool check. Opens no media file, whatever the settings hold, and
// leaves config_dirty false.
std::unique_ptr<VideoEditorApp> start_up(const StartUp& start);

}  // namespace app::ops
