// An editor whose exports go to a fresh folder at the fastest preset, and
// opening a clip in it with IN and OUT marked.
#pragma once

#include <filesystem>
#include <memory>

#include <gtest/gtest.h>

#include "app/ops/open_media.hpp"
#include "app/ops/regenerate.hpp"
#include "app/state/choices.hpp"
#include "editor.hpp"
#include "test_support.hpp"

namespace app_testing {

struct Workspace {
    // Dropped early by a test, as the program drops its state on closing.
    std::unique_ptr<Editor> e = std::make_unique<Editor>();
    testing_support::TempDir out;

    Workspace() {
        app().encode.output_dir = out.path().string();
        app().encode.preset = app::PRESETS.index_of("ultrafast");
    }
    app::VideoEditorApp& app() { return e->app; }
};

// Opens the clip, marks IN and OUT and makes the jobs.
inline void open(app::VideoEditorApp& app, const std::filesystem::path& path, double in, double out) {
    app::ops::load_media(app, path);
    ASSERT_TRUE(app.session.media) << app.session.load_error.value_or("");
    app.session.in_secs = in;
    app.session.out_secs = out;
    app::ops::regenerate_command(app);
}

}  // namespace app_testing
