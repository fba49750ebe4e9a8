// The timeline and the preview drawn in a headless ImGui frame over the real
// ffmpeg: hovering a time shows exactly that frame, dragging the markers
// sets IN and OUT, and playback from IN stops at OUT.
#include <chrono>
#include <functional>
#include <thread>

#include <gtest/gtest.h>

#include "base/time_code.hpp"
#include "headless.hpp"
#include "app/ops/frame_steps.hpp"
#include "app/ops/open_media.hpp"
#include "app/ops/playback.hpp"
#include "app/panels/sections.hpp"
#include "editor.hpp"
#include "engine/fonts/fonts.hpp"
#include "engine/media/media.hpp"
#include "engine/preview/frame_numbers.hpp"
#include "frame_number.hpp"
#include "test_support.hpp"
#include "toolkit/font_atlas.hpp"

namespace {

using namespace std::chrono_literals;

struct Screen : app_testing::Editor {
    headless::Gui gui;
    toolkit::FontAtlas atlas;
    toolkit::Input input;
    std::uint64_t number = 0;
    ImVec2 timeline_min, timeline_max;

    Screen() {
        atlas.build(fonts::ui_definitions());
        gui.io().DisplaySize = ImVec2(1000, 700);
        app::ops::load_media(app, testing_support::media("fnum.mp4"));
        EXPECT_TRUE(app.session.media) << app.session.load_error.value_or("");
        app.prefs.show_filmstrip = false;  // no thumbnail workers in these runs
    }

    // One pass of the loop's steps around the timeline.
    void frame() {
        app::ops::poll_preview(app);
        app.preview.hover_time.reset();
        toolkit::Frame f(input, app.ctx, atlas, ++number);
        gui.frame([&] {
            ImGui::SetCursorScreenPos(ImVec2(0, 300));
            app::panels::timeline_section(app, f);
        });
        app::ops::send_scrub_request(app);
        input.scroll = {};
        input.zoom = 1;
    }
    // The x of a time on the strip (left 8, width 984 inside the window's padding).
    float x_of(double t) const {
        const float left = 8, width = 1000 - 16;
        return left + static_cast<float>((t - app.view.start) / app.view.span) * width;
    }
    float strip_y() const { return 300 + 30 + 34 + 8; }
    // Frames until `done` or the hang guard.
    bool until(const std::function<bool()>& done) {
        for (auto end = std::chrono::steady_clock::now() + 60s; std::chrono::steady_clock::now() < end;) {
            frame();
            if (done()) return true;
            std::this_thread::sleep_for(5ms);
        }
        return false;
    }
};

int shown_number(const ports::TextureHandle& texture) {
    auto fake = std::dynamic_pointer_cast<testing_support::FakeTexture>(texture);
    return fake ? testing_support::frame_number(fake->image()) : -1;
}

TEST(HoverScrub, HoveringATimeShowsExactlyThatFrame) {
    Screen s;
    ASSERT_TRUE(s.app.session.media);
    for (double t : {4.4, 7.02, 0.5, 9.9}) {
        // Points are whole: aim at the centre of a frame, then read back the time it hovers.
        const float x = s.x_of(t);
        s.gui.point(ImVec2(x, s.strip_y()));
        s.frame();
        s.frame();
        ASSERT_TRUE(s.app.preview.hover_time) << "no hovered time at x " << x;
        const double hovered = *s.app.preview.hover_time;
        EXPECT_NEAR(hovered, t, 10.0 / 984 + 1e-6);
        const auto& scrub = s.app.preview.scrub;
        ASSERT_TRUE(s.until([&] { return scrub.exact_at(hovered).has_value(); })) << t;
        const std::int64_t want = frame_index_at(hovered, scrub.start, scrub.fps);
        EXPECT_EQ(shown_number(scrub.current->full), want) << "hovering " << hovered;
    }
}

TEST(MarkerDrag, DraggingInAndOutSetsThemAndPlayStopsAtOut) {
    Screen s;
    ASSERT_TRUE(s.app.session.media);
    const float y = s.strip_y();
    auto drag = [&](float from, float to) {
        s.gui.point(ImVec2(from, y));
        s.frame();
        s.gui.press(true);
        s.frame();
        for (int i = 1; i <= 6; ++i) {
            s.gui.point(ImVec2(from + (to - from) * static_cast<float>(i) / 6, y));
            s.frame();
        }
        s.gui.press(false);
        s.frame();
        s.frame();
    };
    const float point_secs = static_cast<float>(s.app.view.span / 984);
    drag(s.x_of(0) + 2, s.x_of(2.0));
    // The marker keeps its offset from the pointer: it lands 2 points before.
    EXPECT_NEAR(s.app.session.in_secs, 2.0 - 2 * point_secs, point_secs);
    drag(s.x_of(s.app.session.out_secs) - 2, s.x_of(3.0));
    EXPECT_NEAR(s.app.session.out_secs, 3.0 + 2 * point_secs, point_secs);
    EXPECT_EQ(s.app.session.in_text, time_code::format_duration(s.app.session.in_secs));
    EXPECT_EQ(s.app.session.out_text, time_code::format_duration(s.app.session.out_secs));
    EXPECT_EQ(s.app.preview.scrub_target, app::ScrubTarget::Hover);

    // Play from IN; it stops by itself at OUT, showing the last frame before it.
    s.app.preview.player.park(s.app.session.in_secs);
    app::ops::toggle_play(s.app);
    ASSERT_EQ(s.app.preview.player.state, player::PlayState::Playing);
    s.gui.point(ImVec2(-100, -100));
    ASSERT_TRUE(s.until([&] { return s.app.preview.player.state != player::PlayState::Playing; }));
    const auto& player = s.app.preview.player;
    ASSERT_TRUE(player.shown_time);
    EXPECT_LE(*player.shown_time, s.app.session.out_secs);
    const std::int64_t out_frame = frame_index_at(s.app.session.out_secs, player.start, player.fps);
    EXPECT_EQ(shown_number(player.shown_texture), out_frame - 1);
}

}  // namespace
