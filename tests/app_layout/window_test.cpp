// The real window under a private Xvfb server: a file opened through the
// toolbar's dialog (a fake zenity on PATH), then Space, Right three times,
// Ctrl+Left and Ctrl+Right typed with xdotool; the left panel then shows the
// trimmed clip. With a file open the layout settles and the frame is saved
// as PNG for a look by eye.
#include <SDL_opengl.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/ops/start_up.hpp"
#include "base/time_code.hpp"
#include "app/panels/media_info.hpp"
#include "app/panels/size_estimate.hpp"
#include "app/shell/update.hpp"
#include "engine/media/media.hpp"
#include "imgui.h"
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

}  // namespace
