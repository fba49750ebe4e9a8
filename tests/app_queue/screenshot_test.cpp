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
#include "screenshot.hpp"
#include "toolkit/text_styles.hpp"
#include "toolkit/window.hpp"
#include "xvfb.hpp"

namespace {

namespace qp = app::panels::queue_panel;
namespace ce = app::panels::command_editor;

// Every window of this test program opens on a private display.
class PrivateDisplay : public ::testing::Environment {
public:
    // A fatal failure in a global environment's SetUp keeps GoogleTest from running the tests, so
    // none of them opens a window without the private display.
    void SetUp() override { ASSERT_TRUE(testing_support::use_private_display("1440x1200x24")) << "no Xvfb"; }
};

// The variable exists for its initializer, which registers the environment before main runs the
// tests. GoogleTest takes ownership of the object, so it must not be deleted here.
[[maybe_unused]] auto* const xvfb = ::testing::AddGlobalTestEnvironment(new PrivateDisplay);

// One row for each of five states, with a message and progress that suit it, so a single picture
// shows them side by side.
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
        // The first three rows share batch 0 and the last two stand alone: position 3 gives batch
        // 1, position 4 gives batch 2.
        row.batch = p < 3 ? 0 : p - 2;
        // Only the finished row gets a copy control and a path; the others keep the defaults of
        // Row.
        if (row.status == app::QueueStatus::Done) {
            row.copy = qp::CopyControl::Ready;
            row.copy_path = "/home/me/holiday_000012_000100_1a2b3c4d.mp4";
        }
        v.rows.push_back(row);
    }
    v.log = log;
    return v;
}

// Three tabs, one in each of three colours. The selected index counts from zero, so 1 is the "9:16
// Vertical" tab, and the edited flag below agrees with that tab's colour.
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
    auto window = testing_support::open_window("queue", 900, 700);
    ASSERT_TRUE(window);
    const std::vector<std::string> log = {
        "$ ffmpeg -y -ss 00:00:12.000 -i /home/me/holiday.mov -c:v libx264 out.mp4",
        "frame=  750 fps=120 q=28.0 size=    2048kB time=00:00:30.00 bitrate= 559.2kbits/s speed=2.00x"};
    const qp::View queue = five_rows(log);
    // Several frames are drawn because Dear ImGui fits some sizes to the content of the frame
    // before, so a first frame may not have its final layout.
    const testing_support::Screenshot shot = testing_support::shoot_frames(*window, 4, [&](toolkit::Frame& f) {
        // Position and size apply to the next Begin only, so they are set again in each frame to
        // keep the window filling the display.
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(ImGui::GetIO().DisplaySize);
        ImGui::Begin("central", nullptr, ImGuiWindowFlags_NoDecoration);
        // A fresh editor view per frame keeps one frame's draw from affecting the next. The
        // intents that both draws return are dropped, as nothing is clicked here.
        ce::View editor = two_jobs();
        ce::draw(editor, {f.font(toolkit::TextStyle::Heading), f.font(toolkit::TextStyle::Monospace)});
        ImGui::Separator();
        qp::draw(queue, {f.font(toolkit::TextStyle::Heading), nullptr});
        ImGui::End();
    });
    ASSERT_FALSE(shot.empty());
    // Saved before the colour checks, so the picture is there to look at even when one of them
    // fails.
    testing_support::save_png(shot, std::string(TEST_TOOLS_DIR) + "/queue_panel.png");

    // Each status colour is on screen somewhere.
    const struct {
        // A pixel matches when each channel is less than 20 away: for the done green, red may be
        // 61 to 99, green 191 to 229 and blue 81 to 119. The running state has no entry here.
        unsigned char r, g, b;
        const char* what;
    } colours[] = {{80, 210, 100, "done green"}, {220, 80, 80, "failed red"}, {235, 185, 70, "stopped amber"},
                   {160, 160, 160, "waiting grey"}};
    const std::vector<unsigned char>& pixels = shot.rgba;
    for (const auto& c : colours) {
        int hits = 0;
        // Four bytes a pixel, with alpha left out of the comparison. The channels are promoted to
        // int before the subtraction, so a darker pixel gives a negative difference and does not
        // wrap.
        for (std::size_t i = 0; i + 3 < pixels.size(); i += 4)
            if (std::abs(pixels[i] - c.r) < 20 && std::abs(pixels[i + 1] - c.g) < 20 && std::abs(pixels[i + 2] - c.b) < 20)
                ++hits;
        // The count covers the whole window, so it proves that the colour was painted but not in
        // which row. A stray pixel or two is not enough.
        EXPECT_GE(hits, 5) << c.what;
    }
}

}  // namespace
