// The queue panel and the command editor in a real window under a private
// Xvfb, saved as queue_panel.png in the build folder for a look by eye; the
// rows' status marks must paint in their colours.
#include <SDL_opengl.h>

#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/panels/command_editor.hpp"
#include "app/panels/queue_panel.hpp"
#include "engine/fonts/fonts.hpp"
#include "imgui.h"
#include "platform/process.hpp"
#include "stb/stb_image_write.h"
#include "toolkit/text_styles.hpp"
#include "toolkit/window.hpp"

namespace {

namespace qp = app::panels::queue_panel;
namespace ce = app::panels::command_editor;

class XvfbEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        auto xvfb = platform::find_program("Xvfb");
        ASSERT_TRUE(xvfb) << "Xvfb is not installed";
        platform::ProcessSpec spec;
        spec.program = xvfb->string();
        spec.args = {"-displayfd", "1", "-screen", "0", "1440x1200x24", "-nolisten", "tcp", "-noreset"};
        spec.stdin_mode = platform::Stdio::Null;
        spec.stdout_mode = platform::Stdio::Pipe;
        spec.stderr_mode = platform::Stdio::Null;
        auto child = platform::Child::spawn(spec);
        ASSERT_TRUE(child) << child.error().text();
        server_ = std::move(child.value());
        platform::Pipe out = server_.take_stdout();
        std::string display;
        char c;
        while (out.read(&c, 1) == 1 && c != '\n') display.push_back(c);
        ASSERT_FALSE(display.empty()) << "Xvfb gave no display";
        ::setenv("DISPLAY", (":" + display).c_str(), 1);
        ::unsetenv("WAYLAND_DISPLAY");
        ::setenv("SDL_VIDEODRIVER", "x11", 1);
    }
    void TearDown() override { platform::kill_and_wait(server_); }

private:
    platform::Child server_;
};

[[maybe_unused]] auto* const xvfb = ::testing::AddGlobalTestEnvironment(new XvfbEnvironment);

qp::View five_rows(const std::vector<std::string>& log) {
    qp::View v;
    v.running = true;
    v.run_state = "Running 2/5";
    v.can_stop = true;
    v.can_run_all = true;
    v.can_clear = true;
    const struct {
        app::QueueStatus status;
        const char* name;
        const char* message;
        float progress;
    } rows[] = {
        {app::QueueStatus::Done, "[Source] holiday.mov [00:00:12.000 \u2013 00:01:00.500]", "", 1},
        {app::QueueStatus::Running, "[9:16 Vertical] holiday.mov [00:00:12.000 \u2013 00:01:00.500]",
         "00:00:30.000 / 00:00:48.500   2.00x   ~9s left", 0.62f},
        {app::QueueStatus::Waiting, "[1:1 Square] holiday.mov [00:00:12.000 \u2013 00:01:00.500]",
         "held back until the failed items are fixed or removed", 0},
        {app::QueueStatus::Failed, "beach.mp4 [00:00:00.000 \u2013 00:00:08.000]",
         "Unknown encoder 'libx999'", 0.1f},
        {app::QueueStatus::Stopped, "beach.mp4 [00:00:08.000 \u2013 00:00:20.000]", "Stopped", 0.4f},
    };
    for (std::size_t p = 0; p < std::size(rows); ++p) {
        qp::Row row;
        row.position = p;
        row.status = rows[p].status;
        row.name = rows[p].name;
        row.message = rows[p].message;
        row.progress = rows[p].progress;
        row.batch = p < 3 ? 0 : p - 2;
        if (row.status == app::QueueStatus::Done) {
            row.copy = qp::CopyControl::Ready;
            row.copy_path = "/home/me/holiday_000012_000100_1a2b3c4d.mp4";
        }
        v.rows.push_back(row);
    }
    v.log = log;
    return v;
}

ce::View two_jobs() {
    ce::View v;
    v.empty = false;
    v.selected = 1;
    v.tabs = {{"Source", ce::TabColour::Theme, std::nullopt},
              {"9:16 Vertical", ce::TabColour::Edited, std::nullopt},
              {"1:1 Square", ce::TabColour::Failed, "The output folder does not exist"}};
    v.edited = true;
    v.file_name = "holiday_000012_000100_9f8e7d6c.mp4";
    v.commands = {"ffmpeg \\\n  -y \\\n  -ss 00:00:12.000 \\\n  -i \"/home/me/holiday.mov\" \\\n  -t 00:00:48.500 \\\n"
                  "  -vf \"crop=608:1080:656:0,scale=1080:1920\" \\\n  -c:v libx264 \\\n  -crf 18 \\\n"
                  "  \"/home/me/holiday_000012_000100_9f8e7d6c.mp4\""};
    return v;
}

TEST(QueueOnScreen, FiveStatesPaintTheirMarks) {
    toolkit::WindowOptions options;
    options.title = "queue";
    options.width = 900;
    options.height = 700;
    options.fonts = fonts::ui_definitions();
    auto opened = toolkit::Window::open(options);
    ASSERT_TRUE(opened) << opened.error();
    auto window = std::move(opened.value());
    std::vector<unsigned char> pixels;
    int width = 0, height = 0, frame = 0;
    window->set_after_render([&] {
        if (frame != 3) return;
        ImGuiIO& io = ImGui::GetIO();
        width = int(io.DisplaySize.x * io.DisplayFramebufferScale.x);
        height = int(io.DisplaySize.y * io.DisplayFramebufferScale.y);
        pixels.resize(std::size_t(width) * height * 4);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    });
    const std::vector<std::string> log = {
        "$ ffmpeg -y -ss 00:00:12.000 -i /home/me/holiday.mov -c:v libx264 out.mp4",
        "frame=  750 fps=120 q=28.0 size=    2048kB time=00:00:30.00 bitrate= 559.2kbits/s speed=2.00x"};
    const qp::View queue = five_rows(log);
    window->run([&](toolkit::Frame& f) {
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(ImGui::GetIO().DisplaySize);
        ImGui::Begin("central", nullptr, ImGuiWindowFlags_NoDecoration);
        ce::View editor = two_jobs();
        ce::draw(editor, {f.font(toolkit::TextStyle::Heading), f.font(toolkit::TextStyle::Monospace)});
        ImGui::Separator();
        qp::draw(queue, {f.font(toolkit::TextStyle::Heading), nullptr});
        ImGui::End();
        f.context()->request_repaint();
        return ++frame < 4;
    });
    ASSERT_FALSE(pixels.empty());
    const std::string path = std::string(TEST_TOOLS_DIR) + "/queue_panel.png";
    stbi_flip_vertically_on_write(1);
    stbi_write_png(path.c_str(), width, height, 4, pixels.data(), width * 4);

    // Each status colour is on screen somewhere.
    const struct {
        unsigned char r, g, b;
        const char* what;
    } colours[] = {{80, 210, 100, "done green"}, {220, 80, 80, "failed red"}, {235, 185, 70, "stopped amber"},
                   {160, 160, 160, "waiting grey"}};
    for (const auto& c : colours) {
        int hits = 0;
        for (std::size_t i = 0; i + 3 < pixels.size(); i += 4)
            if (std::abs(pixels[i] - c.r) < 20 && std::abs(pixels[i + 1] - c.g) < 20 && std::abs(pixels[i + 2] - c.b) < 20)
                ++hits;
        EXPECT_GE(hits, 5) << c.what;
    }
}

}  // namespace
