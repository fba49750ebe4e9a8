// The preview and the timeline in a real window under a private Xvfb: a
// picture with two frame sizes' wireframes and a text box, the timeline
// zoomed in with its filmstrip filled (both saved as PNG into the build
// folder to be looked at), and a text box's ink on the preview against the
// ink drawtext puts into the exported frame.
#include <SDL.h>
#include <SDL_opengl.h>

#include <chrono>
#include <filesystem>
#include <functional>

#include <fmt/core.h>
#include <gtest/gtest.h>

#include "app/ops/frame_steps.hpp"
#include "app/ops/open_media.hpp"
#include "app/ops/regenerate.hpp"
#include "app/panels/sections.hpp"
#include "app/ops/seek.hpp"
#include "app/panels/timeline.hpp"
#include "engine/fonts/fonts.hpp"
#include "engine/framing/framing.hpp"
#include "engine/media/media.hpp"
#include "imgui.h"
#include "platform/process.hpp"
#include "screenshot.hpp"
#include "test_support.hpp"
#include "toolkit/window.hpp"
#include "xvfb.hpp"

namespace {

using namespace std::chrono_literals;


struct Shot : testing_support::Screenshot {
    std::array<int, 3> at(int x, int y) const {
        const unsigned char* p = pixel(x, y);
        return {p[0], p[1], p[2]};
    }
    void save(const std::string& name) const {
        testing_support::save_png(*this, (std::filesystem::current_path() / name).string());
    }
};

// Runs the preview and the timeline in a window until `ready` says so (a few
// frames later the picture is read back), or the hang guard.
struct Screen {
    std::unique_ptr<toolkit::Window> window;
    app::VideoEditorApp app;
    Shot shot;
    ImVec2 picture_min{}, picture_max{};

    Screen() {
        if (!testing_support::use_private_display()) {
            ADD_FAILURE() << "no Xvfb";
            return;
        }
        toolkit::WindowOptions options;
        options.width = 1000;
        options.height = 900;
        options.fonts = fonts::ui_definitions();
        auto opened = toolkit::Window::open(options);
        if (!opened) {
            ADD_FAILURE() << opened.error();
            return;
        }
        window = std::move(opened.value());
        app.ctx = window->context();
        app.prefs.frame_variants = framing::default_frame_variants();
        app.prefs.audio_presets = ffmpeg::default_audio_presets();
    }

    bool run(const std::function<bool()>& ready) {
        bool done = false, grab = false;
        int after = 0;
        const auto end = std::chrono::steady_clock::now() + 90s;
        window->set_after_render([&] {
            if (!grab) return;
            static_cast<testing_support::Screenshot&>(shot) = testing_support::read_screenshot();
            done = true;
        });
        window->run([&](toolkit::Frame& f) {
            app::ops::poll_preview(app);
            app::ops::register_overlay_fonts(app);
            app.preview.hover_time.reset();
            ImGui::SetNextWindowPos(ImVec2(0, 0));
            ImGui::SetNextWindowSize(ImGui::GetIO().DisplaySize);
            ImGui::Begin("screen", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoBringToFrontOnFocus);
            app.layout.preview_room = 460;
            app::panels::preview_section(app, f);
            ImGui::Dummy(ImVec2(0, 12));
            app::panels::timeline_section(app, f);
            ImGui::End();
            app::ops::send_scrub_request(app);
            if (!grab && ready()) ++after;
            grab = after >= 4;
            f.context()->request_repaint();
            return !done && std::chrono::steady_clock::now() < end;
        });
        return done;
    }
};

const Typeface& dejavu() {
    static const Typeface* face = [] {
        auto t = fonts::load("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");
        return t ? t.value() : nullptr;
    }();
    return *face;
}

TEST(Screens, PreviewWithTwoWireframesAndATextBox) {
    Screen s;
    ASSERT_TRUE(s.window);
    auto& app = s.app;
    app::ops::load_media(app, testing_support::media("plain.mp4"));
    ASSERT_TRUE(app.session.media);
    for (auto& v : app.prefs.frame_variants) v.enabled = false;
    app.prefs.frame_variants[3].enabled = true;  // 1:1
    app.prefs.frame_variants[2].enabled = true;
    TextBox box = TextBox::new_at(0.5f, 0.75f, 4.0f / 3, dejavu());
    box.text = "Hello preview";
    box.size = 0.09f;
    app.text.texts.push_back(box);
    app.text.selected_text = 0;
    app::ops::regenerate_command(app);
    app::ops::seek(app, 1.0);
    ASSERT_TRUE(s.run([&] { return !app.preview.pending_still && app.preview.player.shown_texture; }));
    s.shot.save("preview_wireframes.png");
    // Outside every wireframe the picture is dimmed only while one is active:
    // here nothing is hovered, so the picture shows plain; the text is white.
    bool white = false;
    for (int y = 0; y < s.shot.height && !white; ++y)
        for (int x = 0; x < s.shot.width && !white; ++x) {
            const auto p = s.shot.at(x, y);
            white = p[0] > 250 && p[1] > 250 && p[2] > 250;
        }
    EXPECT_TRUE(white) << "no text ink on the preview";
}

TEST(Screens, TimelineZoomedInWithTheFilmstripFilled) {
    Screen s;
    ASSERT_TRUE(s.window);
    auto& app = s.app;
    app::ops::load_media(app, testing_support::media("plain.mp4"));
    ASSERT_TRUE(app.session.media);
    app.prefs.show_filmstrip = true;
    app.prefs.timeline_bar_h = 92;
    app.session.in_secs = 1.2;
    app.session.out_secs = 1.8;
    app.view = app::TimelineView{1.0, 1.0};
    app::ops::seek(app, 1.5);
    int settled = 0;
    ASSERT_TRUE(s.run([&] {
        settled = app.preview.thumbs.in_flight_count() == 0 && app.preview.thumb_level > 0 ? settled + 1 : 0;
        return settled > 10;
    }));
    s.shot.save("timeline_filmstrip.png");
}

// The bright pixels' bounding box inside a rectangle of a picture.
struct Ink {
    int left = 1 << 30, top = 1 << 30, right = -1, bottom = -1;
};
template <typename Lit>
Ink ink_in(int x0, int y0, int x1, int y1, Lit lit) {
    Ink box;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x)
            if (lit(x, y)) {
                box.left = std::min(box.left, x);
                box.right = std::max(box.right, x + 1);
                box.top = std::min(box.top, y);
                box.bottom = std::max(box.bottom, y + 1);
            }
    return box;
}

// A text box's ink on the preview against the ink drawtext puts into the
// exported frame, edge for edge within `slack` source pixels.
void text_lands_as_exported(const Typeface& face, const char* text, const char* shot_name, double slack = 1) {
    Screen s;
    ASSERT_TRUE(s.window);
    auto& app = s.app;
    app::ops::load_media(app, testing_support::media("black.mp4"));  // 320 x 180
    ASSERT_TRUE(app.session.media);
    for (auto& v : app.prefs.frame_variants) v.enabled = false;
    const float aspect = 320.0f / 180;
    TextBox box = TextBox::new_at(0.3f, 0.3f, aspect, face);
    box.text = text;
    box.x = 0.1f;
    box.y = 0.25f;
    box.w = 0.6f;
    box.size = 0.2f;
    box.outline = false;
    box.align = ffmpeg::TextAlign::Left;
    app.text.texts.push_back(box);
    app::ops::seek(app, 1.0);
    ASSERT_TRUE(s.run([&] { return !app.preview.pending_still && app.preview.player.shown_texture; }));
    s.shot.save(shot_name);

    // The picture: the dark rectangle of the preview; find its extent from the text's row.
    const auto lit = [&](int x, int y) { return s.shot.at(x, y)[0] > 128; };
    // Locate the picture: black (below 20) pixels framed by the section's background.
    int px0 = -1, py0 = -1, px1 = -1, py1 = -1;
    // The picture sits above the transport row; the filmstrip below is black too.
    for (int y = 0; y < std::min(s.shot.height, 480); ++y)
        for (int x = 0; x < s.shot.width; ++x) {
            const auto p = s.shot.at(x, y);
            if (p[0] < 3 && p[1] < 3 && p[2] < 3) {
                if (px0 < 0 || x < px0) px0 = x;
                if (py0 < 0) py0 = y;
                px1 = std::max(px1, x + 1);
                py1 = std::max(py1, y + 1);
            }
        }
    ASSERT_GT(px1 - px0, 100);
    const double scale = double(px1 - px0) / 320;
    const Ink shown = ink_in(px0, py0, px1, py1, lit);
    ASSERT_GE(shown.right, 0);

    auto items = box.draws(320, 180, framing::OutputFrame{320, 180, 0, 0, 320, 180});
    std::string graph;
    for (const auto& item : items) {
        const auto& line = std::get<ffmpeg::TextDraw::Text>(item.item);
        if (!graph.empty()) graph += ",";
        graph += fmt::format("drawtext=fontfile='{}':expansion=none:text='{}':fontsize={}:fontcolor=0xFFFFFF:x={}:y={}-ascent",
                             line.font_path, line.text, line.size, line.x, line.y);
    }
    media::ProcessDescription run;
    run.program = testing_support::real_tool("ffmpeg").string();
    run.args = {"-hide_banner", "-loglevel", "error", "-f", "lavfi", "-i", "color=c=black:s=320x180:d=1",
                "-frames:v", "1", "-vf", graph, "-f", "rawvideo", "-pix_fmt", "gray", "-"};
    run.stdin_mode = platform::Stdio::Null;
    run.stdout_mode = platform::Stdio::Pipe;
    run.stderr_mode = platform::Stdio::Pipe;
    auto out = media::output_within(run, std::chrono::seconds(60));
    ASSERT_TRUE(out) << out.error().text();
    ASSERT_EQ(out->status, 0) << out->stderr_bytes;
    const std::string& gray = out->stdout_bytes;
    const Ink exported = ink_in(0, 0, 320, 180, [&](int x, int y) {
        return static_cast<unsigned char>(gray[static_cast<std::size_t>(y) * 320 + x]) > 128;
    });
    ASSERT_GE(exported.right, 0);
    // Each edge of the ink near the export's, at preview scale.
    EXPECT_NEAR(shown.left - px0, exported.left * scale, slack * scale);
    EXPECT_NEAR(shown.right - px0, exported.right * scale, slack * scale);
    EXPECT_NEAR(shown.top - py0, exported.top * scale, slack * scale);
    EXPECT_NEAR(shown.bottom - py0, exported.bottom * scale, slack * scale);
}

TEST(Screens, TextOnThePreviewLandsWhereTheExportDrawsIt) {
    text_lands_as_exported(dejavu(), "Hello world", "preview_text_ink.png");
}

// The preview bakes the characters the text uses from the chosen font, in
// any script: a face without Latin letters still draws.
TEST(Screens, TextInAFontWithoutLatinLettersIsDrawnAsExported) {
    auto face = fonts::load("/usr/share/fonts/truetype/droid/DroidSansFallbackFull.ttf");
    ASSERT_TRUE(face) << face.error();
    ASSERT_EQ(face.value()->glyph(U'A'), 0u);
    // Overlay faces are baked at the interface size and drawn larger; this
    // face's ascender, rounded up at the baked size, puts its letters up to
    // two source pixels lower than drawtext does.
    text_lands_as_exported(*face.value(), "日本語", "preview_text_cjk.png", 3);
}

}  // namespace
