// The FFmpeg paths, audio track defaults and About windows drawn in a real
// window under a private Xvfb server, saved as PNG into the build folder to
// be looked at.
#ifdef SCREENSHOT_DIR
#include <SDL_opengl.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include <gtest/gtest.h>

#include "app/ops/tool_check.hpp"
#include "app/panels/sections.hpp"
#include "engine/fonts/fonts.hpp"
#include "imgui.h"
#include "platform/process.hpp"
#include "screenshot.hpp"
#include "test_support.hpp"
#include "tool_check_wait.hpp"
#include "toolkit/window.hpp"
#include "xvfb.hpp"

namespace {

// Draws single application windows on a private X display and judges the result by counting
// pixels. Each test claims the display, fills the app state its window reads, and passes the
// window's drawing function to shoot, which opens a toolkit window, runs four frames, writes the
// PNG and returns the pixels. The counting methods read four bytes per pixel and ignore alpha.
// Their minimum counts show that text of roughly the right colour appeared, not that the layout is
// right; that is left to whoever opens the PNG.
struct Shot : testing_support::Screenshot {
    // Pixels clearly brighter than the dark window ground.
    int lit() const {
        int n = 0;
        // Adding 3 to the index, rather than subtracting it from the unsigned size, keeps an empty
        // buffer from wrapping round to a huge limit.
        for (std::size_t i = 0; i + 3 < rgba.size(); i += 4)
            if (rgba[i] > 120 || rgba[i + 1] > 120 || rgba[i + 2] > 120) ++n;
        return n;
    }
    // Pixels where red clearly leads: small red text, antialiased.
    int reddish() const {
        int n = 0;
        // Red must lead both other channels by more than 50: 220, 80, 80 counts, while amber 235,
        // 185, 70 does not, since 235 is not above 185 + 50.
        for (std::size_t i = 0; i + 3 < rgba.size(); i += 4)
            if (rgba[i] > rgba[i + 1] + 50 && rgba[i] > rgba[i + 2] + 50) ++n;
        return n;
    }
    // Slack is exclusive and applies to each channel: a target red of 80 with slack 50 accepts 31
    // to 129. The bytes are promoted to int before subtracting, so differences below zero are
    // handled by abs.
    int coloured(unsigned char r, unsigned char g, unsigned char b, int slack = 40) const {
        int n = 0;
        for (std::size_t i = 0; i + 3 < rgba.size(); i += 4)
            if (std::abs(rgba[i] - r) < slack && std::abs(rgba[i + 1] - g) < slack &&
                std::abs(rgba[i + 2] - b) < slack)
                ++n;
        return n;
    }
};

// Draws `body` for a few frames and keeps the last one, saved as `name`.
Shot shoot(const char* name, app::VideoEditorApp& app, void (*body)(app::VideoEditorApp&, toolkit::Frame&)) {
    Shot shot;
    auto window = testing_support::open_window(name, 760, 900);
    // A window that fails to open yields the shot without any captured pixels, and the callers'
    // minimum counts then fail the test.
    if (!window) return shot;
    app.ctx = window->context();
    // shoot_frames returns the base type, so the cast assigns only the base part of the Shot.
    static_cast<testing_support::Screenshot&>(shot) = testing_support::shoot_frames(*window, 4, [&](toolkit::Frame& f) {
        // Applies to the next window begun, so it has to come before body.
        ImGui::SetNextWindowPos(ImVec2(20, 20), ImGuiCond_FirstUseEver);
        body(app, f);
    });
    // The app belongs to the caller and outlives the local window, so it lets go of the window's
    // context before returning.
    app.ctx.reset();
    testing_support::save_png(shot, std::string(SCREENSHOT_DIR) + "/" + name + ".png");
    return shot;
}

AudioStreamInfo stream(std::size_t ordinal, std::optional<std::string> title, const char* layout) {
    AudioStreamInfo s;
    s.codec = "aac";
    s.index = ordinal;
    s.title = std::move(title);
    s.channel_layout = layout;
    s.sample_rate = 48000;
    return s;
}

TEST(WindowShots, FfmpegPathsWithTheRealGpuFailures) {
    ASSERT_TRUE(testing_support::use_private_display()) << "no Xvfb";
    app::VideoEditorApp app;
    app.ctx = std::make_shared<testing_support::FakeContext>();
    app::ops::start_tool_check(app);
    app_testing::wait_for_tool_check(app, std::chrono::seconds(180));
    // Without the hardware results the picture would lack the GPU failures this test is meant to
    // show.
    ASSERT_TRUE(app.tools.tool_check && app.tools.tool_check->hardware);
    app.prefs.ffprobe_path = "/usr/bin/ffprobe";
    app.prefs.arnndn_model_paths = {"/home/user/models/somnolent-hogwash-2018-09-01/sh.rnnn", "/opt/rnnoise/bd.rnnn"};
    app.windows.show_paths = true;
    app.windows.paths_status = "/root/.config/Tolvanek couldn't be opened: No such file or directory (os error 2)";
    Shot shot = shoot("ffmpeg_paths_window", app, app::windows::ffmpeg_paths_window);
    EXPECT_GT(shot.lit(), 2000);
    EXPECT_GT(shot.reddish(), 100) << "the red status line";
}

TEST(WindowShots, AudioTrackDefaults) {
    ASSERT_TRUE(testing_support::use_private_display()) << "no Xvfb";
    app::VideoEditorApp app;
    app.prefs.audio_presets = ffmpeg::default_audio_presets();
    app.prefs.arnndn_model_paths = {"/opt/rnnoise/bd.rnnn"};
    app.audio.audio_streams = {stream(0, "Microphone", "mono"), stream(1, std::nullopt, "stereo"),
                               stream(2, "Game audio", "5.1")};
    app.windows.show_presets = true;
    // The status is set by hand; no preset is applied in this test.
    app.windows.presets_status = "Applied to 2 tracks: rule 1 on #0, rule 3 on #1, rule 4 on #2";
    Shot shot = shoot("audio_defaults_window", app, app::windows::audio_defaults_window);
    EXPECT_GT(shot.lit(), 2000);
    EXPECT_GT(shot.coloured(80, 210, 100, 50), 20) << "the green status lines";
}

TEST(WindowShots, About) {
    ASSERT_TRUE(testing_support::use_private_display()) << "no Xvfb";
    app::VideoEditorApp app;
    // Filled in by hand, so this picture does not depend on the installed ffmpeg.
    ToolCheck check;
    check.ffmpeg = {ToolVersion::Known{"5.1.8-0+deb12u1", 5, 1}};
    check.ffmpeg_licence = media::Licence::Gpl3OrLater;
    app.tools.tool_check = check;
    app.windows.show_about = true;
    Shot shot = shoot("about_window", app, app::windows::about_window);
    EXPECT_GT(shot.lit(), 2000);
}

}  // namespace
#endif
