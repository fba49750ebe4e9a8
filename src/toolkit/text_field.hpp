// The one text field every panel uses, on a std::string.
//  - A change is reported only when the text really differs from what it
//    held before the call (ImGui also reports edits that end where they
//    began, such as typing over a selection with the same character).
//  - Escape gives up the keyboard and keeps what was typed (ImGui's own
//    Escape puts back the text from before the field was focused).
//  - A value the program writes while the field is active shows once the
//    field loses focus (unless the user edits after it: the newer edit
//    wins); until then the field and the string hold what is being typed.
#pragma once

#include <string>

#include "imgui.h"

namespace toolkit {

struct TextFieldOptions {
    const char* hint = nullptr;  // shown while the text is empty
    bool multiline = false;
    ImVec2 size{0, 0};  // ImGui's item size rules (0: default, negative: to the edge)
    ImGuiInputTextFlags flags = 0;  // EnterReturnsTrue is not supported: Escape would lose the typing
};

bool text_field(const char* label, std::string& text, const TextFieldOptions& options = {});

}  // namespace toolkit
