// The Text window and the font picker drawn in a headless ImGui context,
// driven by scripted typing, keys and clicks.
#include <gtest/gtest.h>

#include "editor.hpp"
#include "headless.hpp"
#include "app/ops/texts.hpp"
#include "app/panels/sections.hpp"
#include "app/windows/font_picker_draw.hpp"
#include "imgui_internal.h"

namespace {

using app_testing::Editor;

// Each test runs a widget one ImGui frame at a time and reads the application state left behind.
// TextWindowDriver holds an Editor and draws the text window while a box is selected, and
// PickerDriver calls the font picker with a search string of its own. Input is queued on the ImGui
// io first and takes effect only in the frames drawn afterwards, so the checks follow those
// frames. Selection and focus requests are set straight in the application state, as other parts
// of the program would leave them.
const Typeface* sans() { return fonts::load("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf").value(); }

// The loop's window step and blank-text step, frame by frame.
struct TextWindowDriver {
    headless::Gui gui;
    Editor e;
    toolkit::Input input;
    toolkit::FontAtlas atlas;
    std::uint64_t number = 0;

    void add_box(const std::string& text) {
        e.app.text.texts.push_back(TextBox::new_at(0.5f, 0.5f, 16.0f / 9, *sans()));
        e.app.text.texts.back().text = text;
    }
    void frame() {
        gui.frame([&] {
            toolkit::Frame f(input, e.context, atlas, ++number);
            // Resetting the selection is enough to stop the window from being drawn, starting with
            // the next frame.
            if (e.app.text.selected_text) app::windows::text_window::show(e.app, f);
        });
    }
    void frames(int n) {
        for (int i = 0; i < n; ++i) frame();
    }
    void type(const char* utf8) {
        gui.io().AddInputCharactersUTF8(utf8);
        frame();
    }
    // Press and release get a frame each, so ImGui sees the key go down and then up.
    void tap(ImGuiKey_ key) {
        gui.key(key, true);
        frame();
        gui.key(key, false);
        frame();
    }
    bool typing() { return gui.io().WantTextInput; }
};

TEST(TextWindowOnScreen, TypedTextSurvivesEscape) {
    TextWindowDriver d;
    d.add_box("");
    d.e.app.text.selected_text = 0;
    d.e.app.text.focus_text = true;  // as "Add text here" leaves it
    // ImGui needs more than one frame to turn a focus request into an active field and report it
    // through WantTextInput.
    d.frames(4);
    EXPECT_FALSE(d.e.app.text.focus_text) << "the focus request was taken";
    ASSERT_TRUE(d.typing()) << "the field has the keyboard";
    d.type("Hello");
    EXPECT_EQ(d.e.app.text.texts[0].text, "Hello");
    // By default an ImGui text field puts back the text it had when editing began, which here
    // would be the empty string.
    d.tap(ImGuiKey_Escape);
    EXPECT_FALSE(d.typing()) << "Escape leaves the field";
    EXPECT_EQ(d.e.app.text.texts[0].text, "Hello") << "and keeps what was typed";
    d.frames(2);
    EXPECT_EQ(d.e.app.text.texts[0].text, "Hello");
}

TEST(TextWindowOnScreen, SelectingAnotherBoxWhileTypingLeavesItsTextAlone) {
    TextWindowDriver d;
    d.add_box("first");
    d.add_box("second");
    d.e.app.text.selected_text = 0;
    d.e.app.text.focus_text = true;
    d.frames(4);
    ASSERT_TRUE(d.typing());
    d.type("typed");
    // The typing lands in front of "first", so taking focus neither selected the old text nor
    // moved the cursor to its end.
    EXPECT_EQ(d.e.app.text.texts[0].text, "typedfirst");
    // Another box is selected without the field losing the keyboard first
    // (a shortcut, or a click that takes no item).
    d.e.app.text.selected_text = 1;
    // An active ImGui field edits a buffer of its own, so "typedfirst" could be written into
    // whichever string it is handed next.
    d.frames(2);
    EXPECT_EQ(d.e.app.text.texts[1].text, "second") << "the old typing went into the new box";
    EXPECT_EQ(d.e.app.text.texts[0].text, "typedfirst");
    d.type("more");
    EXPECT_EQ(d.e.app.text.texts[1].text, "second") << "the field let go of the old box's typing";
    EXPECT_EQ(d.e.app.text.texts[0].text, "typedfirst");
}

TEST(TextWindowOnScreen, ABlankBoxGoesOnceTheWindowCloses) {
    TextWindowDriver d;
    d.add_box("");
    d.add_box("kept");
    d.e.app.text.selected_text = 0;
    d.frames(4);
    d.e.app.text.selected_text.reset();  // a click elsewhere
    d.frame();
    // The blank box sits at index 0, so removing it moves "kept" down to that index.
    app::ops::drop_blank_text(d.e.app);
    ASSERT_EQ(d.e.app.text.texts.size(), 1u);
    EXPECT_EQ(d.e.app.text.texts[0].text, "kept");
}

// The font picker alone: its button, its popup with the search field, and
// the first listed row.
struct PickerDriver {
    headless::Gui gui;
    // Starts filled so that the test can see opening the list empty it.
    std::string search = "left from last time";
    std::optional<std::filesystem::path> picked;
    ImVec2 button{};

    void frame() {
        gui.frame([&] {
            ImGui::TextUnformatted("above");
            auto got = app::windows::font_picker(sans(), search);
            // Latched, because a later frame that returns nothing must not wipe the pick.
            if (got) picked = got;
            // Taken only while no popup is open, so the position stays that of the button.
            if (!popup()) button = headless::item_centre();
        });
    }
    void click(ImVec2 at) { headless::click(gui, at, [&] { frame(); }); }
    // ImGui fills in the popup's window when the popup is first drawn, so null can also mean it
    // was opened but not drawn yet.
    static ImGuiWindow* popup() {
        ImGuiContext& g = *GImGui;
        return g.OpenPopupStack.empty() ? nullptr : g.OpenPopupStack.back().Window;
    }
    // The scrolling list inside the popup.
    static ImGuiWindow* list() {
        // ParentWindow is tested first because with no popup open a top-level window would
        // otherwise match null against null. Active leaves out windows that ImGui remembers but
        // that were not drawn in the latest frame.
        for (ImGuiWindow* w : GImGui->Windows)
            if (w->ParentWindow && w->ParentWindow == popup() && w->Active) return w;
        return nullptr;
    }
};

TEST(FontPickerOnScreen, TypingPartOfANameAndClickingTheRowPicksIt) {
    PickerDriver d;
    d.frame();
    d.frame();
    d.click(d.button);
    ASSERT_NE(PickerDriver::popup(), nullptr) << "the click opens the list";
    EXPECT_EQ(d.search, "") << "opening clears the search";
    d.frame();
    d.frame();
    ASSERT_TRUE(d.gui.io().WantTextInput) << "the search field has the keyboard";
    // Two words in mixed case, so the match cannot depend on the capitals in the font's name.
    d.gui.io().AddInputCharactersUTF8("SANS mono");
    d.frame();
    d.frame();
    EXPECT_EQ(d.search, "SANS mono");
    ImGuiWindow* list = PickerDriver::list();
    ASSERT_NE(list, nullptr) << "some installed font matches";
    const float row_h = ImGui::GetFrameHeightWithSpacing();
    d.click(ImVec2(list->Pos.x + 20, list->Pos.y + row_h / 2));
    ASSERT_TRUE(d.picked);
    const std::string file = d.picked->filename().string();
    EXPECT_NE(file.find("Mono"), std::string::npos) << file;
    EXPECT_EQ(PickerDriver::popup(), nullptr) << "picking closes the list";
}

TEST(FontPickerOnScreen, ASecondClickOnTheButtonClosesTheList) {
    PickerDriver d;
    d.frame();
    d.frame();
    const ImVec2 button = d.button;
    d.click(button);
    ASSERT_NE(PickerDriver::popup(), nullptr);
    d.frame();
    d.frame();  // the search field has the keyboard
    d.click(button);
    // One more frame lets a popup opened by the button's release show itself. The press alone may
    // already have closed the list as a click outside it.
    d.frame();
    EXPECT_EQ(PickerDriver::popup(), nullptr) << "the release reopened the list";
    EXPECT_FALSE(d.picked);
}

}  // namespace
