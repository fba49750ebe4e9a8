// The one text field every panel uses, on a std::string.
//  - A change is reported only when the text really differs from what it
//    held before the call (ImGui also reports edits that end where they
//    began, such as typing over a selection with the same character).
//  - Escape gives up the keyboard and keeps what was typed (ImGui's own
//    Escape puts back the text from before the field was focused).
//  - A value the program writes while the field is active shows once the
//    field loses focus (unless the user edits after it: the newer edit
//    wins); until then the field and the string hold what is being typed.
//  - A field told to take the keyboard asks for it, and what is typed
//    before it has it (ImGui gives the focus a frame or two later, and a
//    window's sizing pass loses the request) is typed into it then.
#pragma once

#include <string>

#include "imgui.h"

namespace toolkit {

struct TextFieldOptions {
    const char* hint = nullptr;  // shown while the text is empty
    bool multiline = false;
    ImVec2 size{0, 0};  // ImGui's item size rules (0: default, negative: to the edge)
    ImGuiInputTextFlags flags = 0;  // EnterReturnsTrue is not supported: Escape would lose the typing
    bool take_keyboard = false;     // until it has the keyboard
};

bool text_field(const char* label, std::string& text, const TextFieldOptions& options = {});

// Whether a field of the current context keeps typing it takes on a later
// frame: the window draws that frame without waiting for input.
bool typing_waits();

}  // namespace toolkit
