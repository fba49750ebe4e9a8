#include "toolkit/text_field.hpp"

#include <map>
#include <optional>
#include <utility>

#include "imgui_internal.h"

namespace toolkit {
namespace {

int grow(ImGuiInputTextCallbackData* data) {
    if (data->EventFlag == ImGuiInputTextFlags_CallbackResize) {
        auto* text = static_cast<std::string*>(data->UserData);
        text->resize(std::size_t(data->BufTextLen));
        data->Buf = text->data();
    }
    return 0;
}

// A field being edited: the text it left in the caller's string last
// frame, and a value the program wrote meanwhile.
struct Editing {
    int frame = 0;
    std::string left;
    std::optional<std::string> written;
};

std::map<std::pair<ImGuiContext*, ImGuiID>, Editing>& fields_being_edited() {
    static std::map<std::pair<ImGuiContext*, ImGuiID>, Editing> fields;
    return fields;
}

}  // namespace

bool text_field(const char* label, std::string& text, const TextFieldOptions& options) {
    const ImGuiID id = ImGui::GetID(label);
    // ImGui puts back the text from before the focus on Escape; the text is
    // written back on every edit, so leaving the field here keeps it.
    if (ImGui::GetActiveID() == id && ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Escape), false))
        ImGui::ClearActiveID();
    const bool active = ImGui::GetActiveID() == id;
    auto& fields = fields_being_edited();
    const auto key = std::make_pair(ImGui::GetCurrentContext(), id);
    auto editing = fields.find(key);
    if (editing != fields.end() && editing->second.frame != ImGui::GetFrameCount() - 1) {
        fields.erase(editing);  // not drawn last frame: stale
        editing = fields.end();
    }
    if (editing != fields.end() && !active) {
        // Focus left: the program's value, if it wrote one, shows now. It is
        // no change of the user's.
        if (editing->second.written) text = std::move(*editing->second.written);
        fields.erase(editing);
        editing = fields.end();
    }
    if (editing != fields.end() && text != editing->second.left) {
        // Written by the program while active: ImGui would overwrite it with
        // its own buffer and report that as a change. Keep it for later.
        editing->second.written = text;
        text = editing->second.left;
    }

    const std::string before = text;
    ImGuiInputTextFlags flags = (options.flags & ~ImGuiInputTextFlags_EnterReturnsTrue) |
                                ImGuiInputTextFlags_CallbackResize;
    if (options.multiline) flags |= ImGuiInputTextFlags_Multiline;
    ImGui::InputTextEx(label, options.hint, text.data(), int(text.capacity() + 1), options.size, flags, grow, &text);
    const bool changed = text != before;

    if (ImGui::GetActiveID() == id) {
        Editing& now = fields[key];
        now.frame = ImGui::GetFrameCount();
        now.left = text;
        if (changed) now.written.reset();  // the user's newer edit wins
    } else if (editing != fields.end()) {
        // The field let go during the call (a click outside, Enter).
        if (editing->second.written && !changed) text = std::move(*editing->second.written);
        fields.erase(editing);
    }
    return changed;
}

}  // namespace toolkit
