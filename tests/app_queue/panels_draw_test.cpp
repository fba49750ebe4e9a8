// The queue panel and the command editor drawn in a headless Dear ImGui:
// clicks come back as intents, typing marks a job edited by hand.
#include <string>
#include <variant>
#include <vector>

#include <gtest/gtest.h>

#include "headless.hpp"
#include "imgui_internal.h"

#include "app/ops/edit.hpp"
#include "app/panels/command_editor.hpp"
#include "app/panels/queue_panel.hpp"
#include "editor.hpp"

namespace {

namespace qp = app::panels::queue_panel;
namespace ce = app::panels::command_editor;

qp::View two_rows(bool running) {
    qp::View v;
    v.running = running;
    v.run_state = running ? "Running 1/2" : "";
    v.can_stop = running;
    v.can_run_all = true;
    v.can_clear = true;
    for (std::size_t p = 0; p < 2; ++p) {
        qp::Row row;
        row.position = p;
        row.name = "clip.mp4 [00:00:00.000 \u2013 00:00:01.000]";
        row.status = running && p == 0 ? app::QueueStatus::Running : app::QueueStatus::Waiting;
        row.message = row.status == app::QueueStatus::Running ? "00:00:00.500 / 00:00:01.000" : "";
        row.progress = 0.5f;
        row.batch = p;
        v.rows.push_back(row);
    }
    return v;
}

ImGuiWindow* window_named(const char* part) {
    for (ImGuiWindow* w : GImGui->Windows)
        if (std::string(w->Name).find(part) != std::string::npos) return w;
    return nullptr;
}

// Clicks along the first row from its right end leftwards and returns the
// intents of the first click that gave any.
std::vector<qp::Intent> first_click_from_the_right(headless::Gui& gui, const qp::View& view) {
    std::vector<qp::Intent> intents;
    gui.frame([&] { qp::draw(view, {}); });
    ImGuiWindow* list = window_named("queue_items");
    if (!list) return intents;
    const float y = list->InnerRect.Min.y + list->WindowPadding.y + ImGui::GetFrameHeight() / 2;
    for (float x = list->InnerRect.Max.x - 2; x > list->InnerRect.Min.x && intents.empty(); x -= 3) {
        gui.point(ImVec2(x, y));
        gui.frame([&] { qp::draw(view, {}); });
        gui.press(true);
        gui.frame([&] { qp::draw(view, {}); });
        gui.press(false);
        gui.frame([&] { intents = qp::draw(view, {}); });
    }
    return intents;
}

TEST(QueuePanelDraw, TheRightmostControlOfARowRemovesIt) {
    headless::Gui gui;
    const auto intents = first_click_from_the_right(gui, two_rows(false));
    ASSERT_EQ(intents.size(), 1u);
    ASSERT_TRUE(std::holds_alternative<qp::Remove>(intents[0])) << intents[0].index();
    EXPECT_EQ(std::get<qp::Remove>(intents[0]).position, 0u);
}

TEST(QueuePanelDraw, DuringARunARowOffersNoRemoveOrRunOne) {
    headless::Gui gui;
    const auto intents = first_click_from_the_right(gui, two_rows(true));
    // The name (reopen) is all that answers.
    ASSERT_EQ(intents.size(), 1u);
    EXPECT_TRUE(std::holds_alternative<qp::Reopen>(intents[0]));
}

// During a run the spinners turn on the loop's own cadence: a settled list
// asks for no frames, running or not.
TEST(QueuePanelDraw, ASettledListAsksForNoFrames) {
    headless::Gui gui;
    testing_support::FakeContext context;
    const struct {
        bool running;
        bool repaints;
    } cases[] = {{false, false}, {true, false}};
    for (const auto& c : cases) {
        const qp::View v = two_rows(c.running);
        gui.frame([&] { qp::draw(v, {nullptr, &context}); });  // the list's height settles
        context.repaints = 0;
        gui.frame([&] { qp::draw(v, {nullptr, &context}); });
        EXPECT_EQ(context.repaints > 0, c.repaints) << c.running;
    }
}

TEST(QueuePanelDraw, NamesWithFormatCharactersAreDrawnAsText) {
    headless::Gui gui;
    qp::View v = two_rows(false);
    v.rows[0].name = "%s%n%d ##x ###y.mp4";
    v.rows[0].status = app::QueueStatus::Failed;
    v.rows[0].message = "%s%n";
    v.notice = "%n%s";
    const std::vector<std::string> log = {"$ %s%n", "%s%n"};
    v.log = log;
    gui.frame([&] { qp::draw(v, {}); });
    SUCCEED();
}

// "##" in a name is drawn as two characters: the list draws as many glyphs
// as for a name without it.
TEST(QueuePanelDraw, ANameWithHashesIsDrawnWhole) {
    const auto vertices = [](const std::string& name) {
        headless::Gui gui;
        qp::View v = two_rows(false);
        v.rows[0].name = name;
        gui.frame([&] { qp::draw(v, {}); });
        ImGuiWindow* list = window_named("queue_items");
        return list ? list->DrawList->VtxBuffer.Size : -1;
    };
    EXPECT_EQ(vertices("##x##.mp4"), vertices("abxab.mp4"));
    EXPECT_EQ(vertices("x##y"), vertices("xaby"));
}

TEST(CommandEditorDraw, TypingMarksTheJobEditedByHand) {
    headless::Gui gui;
    app_testing::Editor e;
    app::OutputJob job;
    job.name = "Source";
    job.commands = {"ffmpeg \\\n  -i in.mp4 \\\n  out.mp4"};
    e.app.outputs.jobs = {job};
    // One frame of the section: view, draw, apply.
    auto frame = [&] {
        gui.frame([&] {
            ce::View v = ce::view(e.app);
            app::ops::apply_intents(e.app, ce::draw(v, {}), ce::apply);
        });
    };
    frame();
    // Click down the middle until a text field takes the keyboard.
    for (float y = 10; y < 400 && !ImGui::GetIO().WantTextInput; y += 6) {
        gui.point(ImVec2(300, y));
        frame();
        gui.press(true);
        frame();
        gui.press(false);
        frame();
    }
    ASSERT_TRUE(ImGui::GetIO().WantTextInput);
    EXPECT_FALSE(e.app.outputs.jobs[0].edited);
    gui.io().AddInputCharactersUTF8("x");
    frame();
    const auto& edited = e.app.outputs.jobs[0];
    EXPECT_TRUE(edited.edited);
    EXPECT_EQ(edited.commands[0].size(), job.commands[0].size() + 1);
    EXPECT_NE(edited.commands[0].find('x'), std::string::npos);
    EXPECT_EQ(edited.verdicts.size(), 1u);  // checked again
    EXPECT_TRUE(ce::view(e.app).edited);    // the header now reads "Edited by hand"
}

}  // namespace
