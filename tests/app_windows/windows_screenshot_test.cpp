// The Text window and the Output frame sizes window in a real window under
// a private Xvfb, saved as PNG files in the build folder for a look.
#include <SDL_opengl.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "editor.hpp"
#include "app/panels/sections.hpp"
#include "imgui.h"
#include "platform/process.hpp"
#include "screenshot.hpp"
#include "toolkit/window.hpp"
#include "xvfb.hpp"

namespace {

using app_testing::Editor;

// Each test fills an Editor with made-up state, draws one window through screenshot() and counts
// bright pixels in chosen areas of the result. The private display has to be running before
// screenshot() opens its window. During the shoot the application borrows that window's context
// and gets the Editor's own back afterwards. The image is saved before any pixel check, so a
// failed check still leaves a picture to look at.
struct Shot : testing_support::Screenshot {
    // Pixels that differ clearly from the window's ground.
    int lit(int x0, int y0, int x1, int y1) const {
        int n = 0;
        // The area is clamped to the image, with x1 and y1 exclusive. Only red is read, from four
        // bytes per pixel: at width 900, pixel (10, 10) starts at byte (10 * 900 + 10) * 4 =
        // 36040.
        for (int y = std::max(y0, 0); y < std::min(y1, height); ++y)
            for (int x = std::max(x0, 0); x < std::min(x1, width); ++x)
                if (rgba[(std::size_t(y) * width + x) * 4 + 0] > 120) ++n;
        return n;
    }
};

// Draws `body` for a few frames in a 900 × 700 window and grabs the last.
Shot screenshot(Editor& e, const std::function<void(toolkit::Frame&)>& body, const std::string& file) {
    Shot shot;
    auto window = testing_support::open_window("windows", 900, 700);
    // The shot returned here has no pixels, which the tests catch by asserting that rgba is not
    // empty.
    if (!window) return shot;
    e.app.ctx = window->context();
    static_cast<testing_support::Screenshot&>(shot) = testing_support::shoot_frames(*window, 6, [&](toolkit::Frame& f) {
        // Pinned on every frame, because the areas the tests count in assume a window corner at
        // (10, 10).
        ImGui::SetNextWindowPos(ImVec2(10, 10), ImGuiCond_Always);
        body(f);
    });
    // Must come before the return, where the window goes out of scope while the Editor lives on.
    e.app.ctx = e.context;
    testing_support::save_png(shot, std::string(TEST_TOOLS_DIR) + "/" + file);
    return shot;
}

void open_fake(Editor& e) {
    e.app.session.media = MediaInfo{};
    e.app.session.media->path = "/clips/a.mp4";
    e.app.session.media->width = 1920;
    e.app.session.media->height = 1080;
    e.app.session.media->duration = 10;
    e.app.session.out_secs = 10;
}

TEST(WindowsScreenshot, TextWindow) {
    ASSERT_TRUE(testing_support::use_private_display()) << "no Xvfb";
    Editor e;
    open_fake(e);
    const Typeface* face = fonts::load("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf").value();
    e.app.text.texts.push_back(TextBox::new_at(0.5f, 0.5f, 16.0f / 9, *face));
    e.app.text.texts[0].text = "Hello\nsecond line";
    e.app.text.texts[0].rgb = {250, 200, 40};
    e.app.text.selected_text = 0;
    e.app.text.font_error = "That file isn't a font this program can read.";
    const Shot shot = screenshot(e, [&](toolkit::Frame& f) { app::windows::text_window::show(e.app, f); },
                                 "screenshot-text-window.png");
    ASSERT_FALSE(shot.rgba.empty());
    EXPECT_GT(shot.lit(10, 10, 330, 400), 500) << "the window paints its texts";
    // Below y = 100, whatever the window paints brightly has to end left of x = 400.
    EXPECT_EQ(shot.lit(400, 100, 900, 700), 0) << "nothing outside the window";
}

TEST(WindowsScreenshot, FrameSizesWindow) {
    ASSERT_TRUE(testing_support::use_private_display()) << "no Xvfb";
    Editor e;
    open_fake(e);
    auto& sizes = e.app.prefs.frame_variants;
    sizes[1].enabled = true;
    sizes[2].enabled = true;
    sizes[2].trim_bars = true;
    sizes[3].height = 2160;  // upscaled
    sizes[3].enabled = true;
    // The picture is 800 high and starts at 140, so 1080 - 800 = 280 leaves equal bars of 140
    // above and below. The path and the 10 seconds repeat what open_fake sets.
    e.app.outputs.bars = app::BarsCheck{app::BarsCheck::Finished{bars::Rect{1920, 800, 0, 140}}, "/clips/a.mp4", 0, 10};
    e.app.windows.show_frame_sizes = true;
    const Shot shot = screenshot(e, [&](toolkit::Frame& f) { app::windows::frame_sizes_window(e.app, f); },
                                 "screenshot-frame-sizes.png");
    ASSERT_FALSE(shot.rgba.empty());
    EXPECT_GT(shot.lit(10, 10, 570, 600), 2000);
    // Drawing the window must not clear the flag that keeps it open.
    EXPECT_TRUE(e.app.windows.show_frame_sizes);
}

}  // namespace
