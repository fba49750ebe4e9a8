// The panels' text field: changes only when the text differs, Escape keeps
// the typing, a program's write shows once focus leaves, a field told to
// take the keyboard gets what was typed before it had it.
#include "toolkit/text_field.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "headless.hpp"

namespace {

// Drives one field (and a button beside it) frame by frame.
struct Field {
    headless::Gui gui;
    std::string text;
    toolkit::TextFieldOptions options;
    ImVec2 centre, elsewhere;
    std::vector<bool> changes;  // per frame

    void frame() {
        gui.frame([&] {
            changes.push_back(toolkit::text_field("##field", text, options));
            centre = headless::item_centre();
            ImGui::Button("elsewhere");
            elsewhere = headless::item_centre();
        });
    }
    void click(ImVec2 at) { headless::click(gui, at, [&] { frame(); }); }
    void focus() {
        frame();
        click(centre);
    }
    void tap(ImGuiKey_ key) {
        gui.key(key, true);
        frame();
        gui.key(key, false);
        frame();
    }
    void type(const char* utf8) {
        gui.io().AddInputCharactersUTF8(utf8);
        frame();
    }
    bool any_change() {
        bool any = false;
        for (bool c : changes) any |= c;
        changes.clear();
        return any;
    }
    bool focused() { return gui.io().WantTextInput; }
};

TEST(TextField, ReportsAChangeOnlyWhenTheTextDiffers) {
    struct Case {
        const char* name;
        std::string start;
        std::vector<std::string> typed;  // after selecting everything
        std::string want;
        bool changed;
    };
    const Case cases[] = {
        {"typing over with the same text", "a", {"a"}, "a", false},
        {"typing over with other text", "a", {"b"}, "b", true},
        {"typing more", "ab", {"a", "b", "c"}, "abc", true},
        {"astral characters kept", "\U0001F5D1", {"\U0001F5D1"}, "\U0001F5D1", false},
    };
    for (const auto& c : cases) {
        Field field;
        field.text = c.start;
        field.focus();
        EXPECT_TRUE(field.focused()) << c.name;
        EXPECT_FALSE(field.any_change()) << c.name << ": a click changed nothing";
        field.gui.io().KeyCtrl = true;
        field.tap(ImGuiKey_A);
        field.gui.io().KeyCtrl = false;
        for (const auto& t : c.typed) field.type(t.c_str());
        field.frame();
        EXPECT_EQ(field.text, c.want) << c.name;
        EXPECT_EQ(field.any_change(), c.changed) << c.name;
    }
}

TEST(TextField, EscapeLeavesTheFieldAndKeepsTheTyping) {
    Field field;
    field.text = "start";
    field.focus();
    field.tap(ImGuiKey_End);
    field.type(" typed");
    EXPECT_TRUE(field.any_change());
    field.tap(ImGuiKey_Escape);
    field.frame();
    EXPECT_EQ(field.text, "start typed");
    EXPECT_FALSE(field.focused());
    EXPECT_FALSE(field.any_change()) << "leaving is no change";
    // The next focus starts from the kept text, and Escape again keeps it.
    field.click(field.centre);
    field.tap(ImGuiKey_Escape);
    EXPECT_EQ(field.text, "start typed");
}

TEST(TextField, AValueWrittenWhileActiveShowsOnceFocusLeaves) {
    Field field;
    field.text = "old";
    field.focus();
    field.type("X");
    EXPECT_EQ(field.text, "oldX");
    EXPECT_TRUE(field.any_change());
    field.text = "rebuilt";  // the program writes while the field is active
    field.frame();
    field.frame();
    EXPECT_EQ(field.text, "oldX") << "the field shows the typing while active";
    EXPECT_FALSE(field.any_change()) << "the program's own write came back as the user's change";
    field.click(field.elsewhere);
    field.frame();
    EXPECT_FALSE(field.focused());
    EXPECT_EQ(field.text, "rebuilt");
    EXPECT_FALSE(field.any_change());
    // Focused again, the field starts from the program's value.
    field.click(field.centre);
    field.tap(ImGuiKey_End);
    field.type("!");
    EXPECT_EQ(field.text, "rebuilt!");

    // Typing after the program's write: the newer edit stays.
    field.text = "again";
    field.frame();
    field.type("?");
    field.click(field.elsewhere);
    field.frame();
    EXPECT_EQ(field.text, "rebuilt!?");
}

TEST(TextField, MultilineWithAHintTakesLineBreaksAndGrows) {
    Field field;
    field.options.multiline = true;
    field.options.hint = "Type the text";
    field.options.size = ImVec2(300, 80);
    field.focus();
    std::string longer(300, 'x');
    field.type(longer.c_str());
    field.tap(ImGuiKey_Enter);
    field.type("second line");
    EXPECT_EQ(field.text, longer + "\nsecond line");
    EXPECT_TRUE(field.any_change());
}

// Typing that starts on the frame the field is told to take the keyboard,
// before ImGui gives it: every letter arrives, in order. The program stops
// asking once the field has it.
TEST(TextField, TakingTheKeyboardKeepsWhatIsTypedMeanwhile) {
    const std::vector<std::vector<const char*>> cases{
        {"HELLO"},                       // all on the first frame
        {"H", "E", "L", "L", "O"},       // a letter a frame
        {"HE", "", "L", "", "", "LO"},   // with quiet frames between
    };
    for (const auto& frames : cases) {
        Field field;
        field.options.multiline = true;
        field.options.take_keyboard = true;
        field.frame();
        for (const char* typed : frames) {
            field.gui.io().AddInputCharactersUTF8(typed);
            field.frame();
            if (field.focused()) field.options.take_keyboard = false;
        }
        for (int i = 0; i < 4; ++i) {
            field.frame();
            if (field.focused()) field.options.take_keyboard = false;
        }
        EXPECT_TRUE(field.focused()) << frames.size() << " frames of typing";
        EXPECT_EQ(field.text, "HELLO") << frames.size() << " frames of typing";
        EXPECT_FALSE(toolkit::typing_waits()) << "nothing is left to type in";
    }
}

}  // namespace
