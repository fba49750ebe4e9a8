// The whole window's panels in a headless ImGui context: the layout stops
// asking for frames, a disabled chooser entry cannot be picked, re-choosing
// marks nothing, and the output folder field marks the settings per
// keystroke while the name field never does.
#include <string>

#include <gtest/gtest.h>

#include "app/shell/update.hpp"
#include "app/state/choices.hpp"
#include "headless.hpp"
#include "imgui_internal.h"
#include "test_support.hpp"
#include "toolkit/font_atlas.hpp"

namespace {

using app::VideoEditorApp;

struct Harness {
    headless::Gui gui;
    toolkit::FontAtlas atlas;
    toolkit::Input input;
    std::shared_ptr<testing_support::FakeContext> context = std::make_shared<testing_support::FakeContext>();
    VideoEditorApp app;
    std::uint64_t number = 0;
    bool whole_update = false;  // the loop's every step, not only the panels

    explicit Harness(ImVec2 size) {
        gui.io().DisplaySize = size;
        app.ctx = context;
    }
    void open_file() {
        MediaInfo m;
        m.path = "/clips/clip.mp4";
        m.file_name = "clip.mp4";
        m.duration = 10;
        m.width = 1280;
        m.height = 720;
        m.video_codec = "h264";
        m.audio_codec = "aac";
        m.fps = 25;
        m.bitrate_kbps = 4000;
        app.session.media = m;
        app.session.out_secs = 10;
    }
    // One frame of the panels; the repaints it asked for, delayed ones too
    // when the whole update runs.
    int asked() const { return context->repaints + (whole_update ? context->delayed_repaints.load() : 0); }
    int frame() {
        const int before = asked();
        ImGui::NewFrame();
        toolkit::Frame f(input, context, atlas, ++number);
        if (whole_update) app::shell::update(app, f);
        else app::shell::draw_panels(app, f);
        ImGui::Render();
        gui.io().ClearInputCharacters();
        return asked() - before;
    }
    ImGuiWindow* window_named(const char* part) {
        for (ImGuiWindow* w : GImGui->Windows)
            if (w->Active && std::string(w->Name).find(part) != std::string::npos) return w;
        return nullptr;
    }
    // Runs the pointer down a column until the item `id` is hovered; its y.
    std::optional<float> find(ImGuiID id, float x, float y0, float y1) {
        for (float y = y0; y < y1; y += 3) {
            gui.point(ImVec2(x, y));
            frame();
            if (GImGui->HoveredId == id) return y;
        }
        return std::nullopt;
    }
    void click(ImVec2 at) { headless::click(gui, at, [&] { frame(); }); }
};

ImGuiID entry_id(ImGuiWindow* popup, int index, const std::string& label) {
    return ImHashStr(label.c_str(), 0, ImHashData(&index, sizeof(int), popup->ID));
}

TEST(LayoutRepaints, StopWithinAFewFramesWithAFileOpen) {
    for (ImVec2 size : {ImVec2(1440, 1200), ImVec2(900, 1000), ImVec2(2560, 1440)}) {
        Harness h(size);
        h.open_file();
        int last_asking = 0;
        for (int i = 1; i <= 12; ++i)
            if (h.frame() > 0) last_asking = i;
        EXPECT_LE(last_asking, 5) << size.x << "x" << size.y;
        for (int i = 0; i < 5; ++i) EXPECT_EQ(h.frame(), 0) << size.x << "x" << size.y;
    }
}

// A pointer resting on the timeline is shown its hovered time once; then
// nothing asks for frames until something changes.
TEST(LayoutRepaints, StopWithThePointerRestingOnTheTimeline) {
    Harness h(ImVec2(1440, 1200));
    h.whole_update = true;
    h.open_file();
    for (int i = 0; i < 6; ++i) h.frame();
    std::optional<float> over;
    for (float y = 600; y < 1200 && !over; y += 4) {
        h.gui.point(ImVec2(800, y));
        h.frame();
        if (h.app.preview.hover_time) over = y;
    }
    ASSERT_TRUE(over) << "no hovered time down the middle of the window";
    int last_asking = 0;
    for (int i = 1; i <= 12; ++i)
        if (h.frame() > 0) last_asking = i;
    EXPECT_LE(last_asking, 3);
    EXPECT_TRUE(h.app.preview.hover_time) << "the pointer still rests on the timeline";
}

// The left panel's grip answers on its drawn line and a little inside it,
// not only in a strip beside the line; a drag from there sets the width.
TEST(LeftPanelGrip, PressOnTheLineDragsTheEdge) {
    for (const float dx : {-1.0f, -4.0f, -7.0f}) {
        Harness h(ImVec2(1440, 1200));
        h.open_file();
        for (int i = 0; i < 6; ++i) h.frame();
        const float edge = *h.app.layout.left_own_w;  // 280 before any drag
        const ImVec2 at(edge + dx, 600);
        h.gui.point(at);
        h.frame();
        h.gui.press(true);
        h.frame();
        for (const float x : {at.x + 20, at.x + 40, 340.0f}) {
            h.gui.point(ImVec2(x, 600));
            h.frame();
        }
        h.gui.press(false);
        h.frame();
        // The edge keeps its distance from the pointer where it was taken.
        EXPECT_NEAR(*h.app.layout.left_own_w, 340 - dx, 1.0f) << "pressed " << -dx << " inside the edge";
    }
}

// A long tool status is cut to the panel: the left panel keeps its width.
TEST(ToolStatusLabel, ALongStatusLeavesTheLeftPanelItsWidth) {
    Harness h(ImVec2(1440, 1200));
    h.open_file();
    ToolCheck check;
    check.ffmpeg = {ToolVersion::Missing{"not found"}};
    check.ffprobe = {ToolVersion::Missing{"not found"}};
    h.app.tools.tool_check = check;
    for (int i = 0; i < 8; ++i) h.frame();
    // Too long for one row beside the button.
    ASSERT_GT(ImGui::CalcTextSize(("FFmpeg paths…  " + check.short_status()).c_str()).x, 280) << check.short_status();
    EXPECT_FLOAT_EQ(h.app.layout.left_panel_w, 220);
    EXPECT_FLOAT_EQ(*h.app.layout.left_own_w, 280);
}

TEST(Choosers, DisabledEntryIsInertAndRechoosingMarksNothing) {
    Harness h(ImVec2(1440, 1200));
    h.open_file();
    ToolCheck check;
    check.muxers.emplace();
    for (const char* name : {"mp4", "matroska", "mov", "mp3", "gif", "webp"}) check.muxers->insert(name);
    h.app.tools.tool_check = check;
    for (int i = 0; i < 5; ++i) h.frame();
    ImGuiWindow* panel = h.window_named("left_scroll");
    ASSERT_NE(panel, nullptr);
    const auto at = h.find(panel->GetID("##Container:"), panel->Pos.x + 150, panel->Pos.y, panel->Pos.y + 600);
    ASSERT_TRUE(at);
    h.click(ImVec2(panel->Pos.x + 150, *at));
    ImGuiWindow* popup = nullptr;
    for (ImGuiWindow* w : GImGui->Windows)
        if (w->Active && (w->Flags & ImGuiWindowFlags_Popup)) popup = w;
    ASSERT_NE(popup, nullptr) << "the container popup did not open";
    // The popup sizes itself over its first frames: scan a fixed height.
    const float x = popup->Pos.x + 20;
    const auto mov = h.find(entry_id(popup, 2, "mov"), x, popup->Pos.y, popup->Pos.y + 300);
    const auto mp3 = h.find(entry_id(popup, 4, "mp3"), x, popup->Pos.y, popup->Pos.y + 300);
    ASSERT_TRUE(mov && mp3);
    // webm lies between them, disabled with its reason.
    h.click(ImVec2(x, (*mov + *mp3) / 2));
    EXPECT_EQ(app::CONTAINERS.name_at(h.app.encode.container), "mp4");
    EXPECT_FALSE(h.app.config_dirty);
    // Choosing mp4, the chosen one, again.
    const auto mp4 = h.find(entry_id(popup, 0, "mp4"), x, popup->Pos.y, popup->Pos.y + 300);
    ASSERT_TRUE(mp4);
    h.click(ImVec2(x, *mp4));
    EXPECT_EQ(app::CONTAINERS.name_at(h.app.encode.container), "mp4");
    EXPECT_FALSE(h.app.config_dirty);
}

TEST(ToolbarFields, FolderMarksEveryKeystrokeNameNever) {
    Harness h(ImVec2(1440, 1200));
    h.open_file();
    for (int i = 0; i < 3; ++i) h.frame();
    ImGuiWindow* top = h.window_named("top_panel");
    ASSERT_NE(top, nullptr);
    auto type_into = [&](const char* id, float x) {
        const auto y = h.find(top->GetID(id), x, top->Pos.y, top->Pos.y + 40);
        EXPECT_TRUE(y) << id;
        if (y) h.click(ImVec2(x, *y));
    };
    // The folder field starts after the open button and its caption.
    float folder_x = 0;
    for (float x = 100; x < 700 && !folder_x; x += 20) {
        h.gui.point(ImVec2(x, top->Pos.y + 18));
        h.frame();
        if (GImGui->HoveredId == top->GetID("##output_folder")) folder_x = x;
    }
    ASSERT_GT(folder_x, 0);
    type_into("##output_folder", folder_x);
    for (const char* key : {"/", "t", "m"}) {
        h.app.config_dirty = false;
        h.gui.io().AddInputCharactersUTF8(key);
        h.frame();
        EXPECT_TRUE(h.app.config_dirty) << key;
    }
    EXPECT_EQ(h.app.encode.output_dir, "/tm");
    float name_x = 0;
    for (float x = folder_x + 300; x < 1400 && !name_x; x += 20) {
        h.gui.point(ImVec2(x, top->Pos.y + 18));
        h.frame();
        if (GImGui->HoveredId == top->GetID("##output_name")) name_x = x;
    }
    ASSERT_GT(name_x, 0);
    h.app.config_dirty = false;
    type_into("##output_name", name_x);
    for (const char* key : {"x", "y"}) {
        h.gui.io().AddInputCharactersUTF8(key);
        h.frame();
        EXPECT_FALSE(h.app.config_dirty) << key;
    }
}

}  // namespace
