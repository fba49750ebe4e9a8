// Characters outside the Basic Multilingual Plane survive ImGui's text
// fields: the build stores characters in 32 bits.
#include <string>

#include <gtest/gtest.h>

#include "headless.hpp"
#include "imgui_stdlib.h"

namespace {

TEST(WideCharacters, TextFieldKeepsAstralCharactersThroughClickAndEdit) {
    static_assert(sizeof(ImWchar) == 4, "ImGui must be built with IMGUI_USE_WCHAR32");
    headless::Gui gui;
    std::string text = "a\U0001F5D1z";
    ImVec2 centre;
    bool changed = false;
    auto field = [&] {
        changed |= ImGui::InputText("##field", &text);
        centre = headless::item_centre();
    };

    gui.frame(field);
    gui.point(centre);
    gui.press(true);
    gui.frame(field);
    gui.press(false);
    gui.frame(field);
    ASSERT_TRUE(ImGui::GetIO().WantTextInput) << "the click did not focus the field";
    EXPECT_EQ(text, "a\U0001F5D1z");
    EXPECT_FALSE(changed) << "a click alone reported a change";

    // To the end, then type another astral character.
    gui.key(ImGuiKey_End, true);
    gui.frame(field);
    gui.key(ImGuiKey_End, false);
    gui.io().AddInputCharactersUTF8("\U0001F5C1");
    gui.frame(field);
    gui.frame(field);
    EXPECT_TRUE(changed);
    EXPECT_EQ(text, "a\U0001F5D1z\U0001F5C1");

    // Deleting the character before the cursor removes all four bytes of it.
    changed = false;
    gui.key(ImGuiKey_Backspace, true);
    gui.frame(field);
    gui.key(ImGuiKey_Backspace, false);
    gui.frame(field);
    EXPECT_TRUE(changed);
    EXPECT_EQ(text, "a\U0001F5D1z");
}

}  // namespace
