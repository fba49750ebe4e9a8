// An application state on the fake interface context (no window), with the
// built-in frame sizes and audio track defaults.
#pragma once

#include <memory>

#include "app/state/video_editor_app.hpp"
#include "engine/framing/framing.hpp"
#include "test_support.hpp"

namespace app_testing {

struct Editor {
    std::shared_ptr<testing_support::FakeContext> context = std::make_shared<testing_support::FakeContext>();
    app::VideoEditorApp app;

    Editor() {
        app.ctx = context;
        app.prefs.frame_variants = framing::default_frame_variants();
        app.prefs.audio_presets = ffmpeg::default_audio_presets();
    }
};

}  // namespace app_testing
