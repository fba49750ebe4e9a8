// The real window under a private Xvfb server: a file opened through the
// toolbar's dialog (a fake zenity on PATH), then Space, Right three times,
// Ctrl+Left and Ctrl+Right typed with xdotool; the left panel then shows the
// trimmed clip. With a file open the layout settles and the frame is saved
// as PNG for a look by eye.
#include <SDL.h>
#include <SDL_opengl.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/ops/open_media.hpp"
#include "app/ops/queue.hpp"
#include "app/ops/start_up.hpp"
#include "base/time_code.hpp"
#include "app/panels/media_info.hpp"
#include "app/panels/size_estimate.hpp"
#include "app/shell/update.hpp"
#include "engine/media/media.hpp"
#include "imgui.h"
#include "imgui_internal.h"
#include "platform/process.hpp"
#include "screenshot.hpp"
#include "test_support.hpp"
#include "toolkit/window.hpp"
#include "xvfb.hpp"

namespace {

using testing_support::TempDir;

// Every window of this test program opens on a private display.
class PrivateDisplay : public ::testing::Environment {
public:
    void SetUp() override { ASSERT_TRUE(testing_support::use_private_display("1440x1200x24")) << "no Xvfb"; }
};

[[maybe_unused]] auto* const xvfb = ::testing::AddGlobalTestEnvironment(new PrivateDisplay);

void xdotool(std::vector<std::string> args) {
    platform::ProcessSpec spec;
    spec.program = "xdotool";
    spec.args = std::move(args);
    auto child = platform::Child::spawn(spec);
    ASSERT_TRUE(child) << child.error().text();
    auto status = child->wait();
    ASSERT_TRUE(status && status->success());
}

TEST(RealWindow, OpenThroughDialogThenPlayStepAndTrimWithKeys) {
    TempDir dir;
    const std::filesystem::path clip = testing_support::media("plain.mp4");
    std::filesystem::create_directories(dir / "bin");
    {
        std::ofstream zenity(dir / "bin" / "zenity");
        zenity << "#!/bin/sh\necho \"$@\" >> '" << (dir / "zenity_args").string() << "'\necho '" << clip.string()
               << "'\n";
    }
    std::filesystem::permissions(dir / "bin" / "zenity", std::filesystem::perms::owner_all);
    ::setenv("PATH", ((dir / "bin").string() + ":" + std::getenv("PATH")).c_str(), 1);
    ::setenv("APPDATA", dir.path().c_str(), 1);

    toolkit::WindowOptions options;
    options.title = "Tolvanek";
    options.width = 1440;
    options.height = 1200;
    auto opened = toolkit::Window::open(options);
    ASSERT_TRUE(opened) << opened.error();
    auto window = std::move(opened.value());
    auto app = app::ops::start_up({window->context(), dir / "config.json"});

    testing_support::Screenshot shot;
    bool grab = false;
    window->set_after_render([&] {
        if (!grab) return;
        grab = false;
        shot = testing_support::read_screenshot();
    });

    int frame = 0, step = 0, wait_until = 0;
    double position_before_trim = -1;
    window->run([&](toolkit::Frame& f) {
        app::shell::update(*app, f);
        ++frame;
        f.context()->request_repaint();
        if (frame < wait_until) return true;
        switch (step++) {
            case 0: xdotool({"mousemove", "40", "16", "click", "1"}); wait_until = frame + 5; break;
            case 1:
                EXPECT_TRUE(app->session.media) << app->session.load_error.value_or("no file");
                if (!app->session.media) return false;
                xdotool({"key", "space"});
                wait_until = frame + 30;
                break;
            case 2: xdotool({"key", "Right", "Right", "Right"}); wait_until = frame + 20; break;
            case 3:
                position_before_trim = app->preview.player.position;
                xdotool({"key", "ctrl+Left"});
                wait_until = frame + 5;
                break;
            case 4:
                xdotool({"key", "ctrl+Right"});
                xdotool({"mousemove", "800", "900"});  // no hover text in the picture
                wait_until = frame + 10;
                break;
            case 5: grab = true; break;
            default: return false;
        }
        return frame < 2000;
    });
    ASSERT_TRUE(app->session.media);
    std::ifstream args(dir / "zenity_args");
    std::string line;
    std::getline(args, line);
    EXPECT_EQ(line, "--file-selection --file-filter=Video files | *.mp4 *.mkv *.mov *.avi *.webm *.m4v *.ts *.mts *.m2ts "
                    "--file-filter=All files | *");
    // Played a while, then the steps paused it; IN is where the steps left the
    // playhead and OUT the end of that frame.
    EXPECT_NE(app->preview.player.state, player::PlayState::Playing);
    EXPECT_GT(app->session.in_secs, 0.0);
    EXPECT_DOUBLE_EQ(app->session.in_secs, position_before_trim);
    EXPECT_GT(app->session.out_secs, app->session.in_secs);
    EXPECT_LT(app->session.out_secs - app->session.in_secs, 0.1);
    const auto view = app::panels::size_estimate::view(*app);
    EXPECT_EQ(view.clip_line, "Clip: " + app::panels::media_info::clock_text(app->session.in_secs) + " – " +
                                  app::panels::media_info::clock_text(app->session.out_secs));
    EXPECT_EQ(app->session.in_text, time_code::format_duration(app->session.in_secs));
    ASSERT_FALSE(shot.empty());
    testing_support::save_png(shot, std::string(TEST_TOOLS_DIR) + "/app_layout_window.png");
    app.reset();
}

// The active window whose name holds `part`; a panel's children hold its
// name too, so a panel is asked for by its whole name.
ImGuiWindow* window_named(const char* part, bool whole = false) {
    for (ImGuiWindow* w : GImGui->Windows)
        if (w->Active && (whole ? std::string(w->Name) == part : std::string(w->Name).find(part) != std::string::npos))
            return w;
    return nullptr;
}

// At the smallest window the program allows, with five items queued and the
// ffmpeg output open, the sections overflow: the newest item is scrolled into
// view, and the wheel over the queue's header reaches the panel's end, where
// "Copy output" is the last row.
TEST(RealWindow, AtTheMinimumSizeTheNewestItemAndTheLogEndAreReachable) {
    TempDir dir;
    ::setenv("APPDATA", dir.path().c_str(), 1);
    toolkit::WindowOptions options;
    options.title = "Tolvanek";
    options.width = 900;
    options.height = 1000;
    options.min_width = 900;
    options.min_height = 1000;
    auto opened = toolkit::Window::open(options);
    ASSERT_TRUE(opened) << opened.error();
    auto window = std::move(opened.value());
    auto app = app::ops::start_up({window->context(), dir / "config.json"});
    app::ops::load_media(*app, testing_support::media("plain.mp4"));
    ASSERT_TRUE(app->session.media) << app->session.load_error.value_or("no file");

    testing_support::Screenshot shot;
    bool grab = false;
    window->set_after_render([&] {
        if (!grab) return;
        grab = false;
        shot = testing_support::read_screenshot();
    });

    struct Seen {
        bool list_at_newest = false, list_in_view = false;
        float scroll = 0, scroll_max = 0;
    } seen;
    auto look = [&] {
        const ImGuiWindow* panel = window_named("##central_panel", true);
        const ImGuiWindow* list = window_named("queue_items");
        if (!panel || !list) return;
        seen.list_at_newest = list->Scroll.y >= list->ScrollMax.y - 1;  // its last row shows
        seen.list_in_view = list->Pos.y >= panel->InnerRect.Min.y - 1 &&
                            list->Pos.y + list->Size.y <= panel->InnerRect.Max.y + 1;
        seen.scroll = panel->Scroll.y;
        seen.scroll_max = panel->ScrollMax.y;
    };

    int frame = 0, step = 0, wait_until = 0;
    window->run([&](toolkit::Frame& f) {
        app::shell::update(*app, f);
        ++frame;
        f.context()->request_repaint();
        if (frame < wait_until) return true;
        switch (step++) {
            case 0:
                for (int i = 0; i < 40; ++i) app::append_log(app->queue.run_log, "frame= " + std::to_string(i));
                for (int i = 0; i < 4; ++i) app::ops::add_to_queue(*app);
                wait_until = frame + 30;
                break;
            case 1: {
                // The log's header, opened as a click on it would.
                const ImGuiWindow* panel = window_named("##central_panel", true);
                if (!panel) return false;
                const ImGuiID group = ImHashStr("queue", 0, panel->ID);
                const ImGuiID section = ImHashStr("queue", 0, group);
                const_cast<ImGuiWindow*>(panel)->StateStorage.SetInt(ImHashStr("FFmpeg output###run_log", 0, section), 1);
                wait_until = frame + 30;
                break;
            }
            case 2:
                app::ops::add_to_queue(*app);  // the fifth, the newest
                wait_until = frame + 40;
                break;
            case 3: {
                look();
                grab = true;
                // Wheel down over the queue's header, above its list.
                const ImGuiWindow* list = window_named("queue_items");
                if (!list) return false;
                int left = 0, top = 0;
                SDL_GetWindowPosition(SDL_GL_GetCurrentWindow(), &left, &top);
                const int x = left + static_cast<int>(list->Pos.x + 40), y = top + static_cast<int>(list->Pos.y - 12);
                xdotool({"mousemove", std::to_string(x), std::to_string(y)});
                wait_until = frame + 5;
                break;
            }
            case 4:
                for (int i = 0; i < 8; ++i) xdotool({"click", "5"});
                wait_until = frame + 30;
                break;
            default: return false;
        }
        return frame < 3000;
    });
    ASSERT_EQ(app->queue.items.size(), 5u);
    EXPECT_TRUE(seen.list_at_newest) << "the list does not show its newest row";
    EXPECT_TRUE(seen.list_in_view) << "the list is outside the panel's view";
    EXPECT_GT(seen.scroll_max, 0) << "the sections were expected to overflow the smallest window";
    const ImGuiWindow* panel = window_named("##central_panel", true);
    ASSERT_TRUE(panel);
    EXPECT_GE(panel->Scroll.y, panel->ScrollMax.y - 1) << "the wheel did not reach the panel's end";
    EXPECT_GT(panel->ScrollMax.y, 0);
    ASSERT_FALSE(shot.empty());
    testing_support::save_png(shot, std::string(TEST_TOOLS_DIR) + "/app_layout_minimum.png");
    app.reset();
}

}  // namespace
