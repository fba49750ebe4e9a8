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

// A field waiting for the keyboard it asked for, and what was typed
// meanwhile: ImGui drops a frame's characters that no field takes.
struct Waiting {
    int frame = 0;
    int asked = -1;  // the frame of the last request
    int requests = 0;
    int typed_in = -1;  // the frame that gave the field what was typed
    ImVector<ImWchar> typed;
};

std::map<std::pair<ImGuiContext*, ImGuiID>, Waiting>& fields_waiting() {
    static std::map<std::pair<ImGuiContext*, ImGuiID>, Waiting> fields;
    return fields;
}

// ImVector's copy hands memcpy a null pointer when empty, so characters are
// copied one by one.
void copy_into(ImVector<ImWchar>& to, const ImVector<ImWchar>& from) {
    to.clear();
    for (ImWchar c : from) to.push_back(c);
}

// A request takes effect on the next frame; one that has not by then was
// lost, and is made again a few times at most.
constexpr int frames_to_focus = 2;
constexpr int max_requests = 3;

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

    auto& waiting_fields = fields_waiting();
    auto waiting = waiting_fields.find(key);
    if (waiting != waiting_fields.end() &&
        (waiting->second.frame != ImGui::GetFrameCount() - 1 || (!active && !options.take_keyboard) ||
         (active && waiting->second.typed.empty()))) {
        waiting_fields.erase(waiting);
        waiting = waiting_fields.end();
    }
    // ImGui ignores the characters of the frame a request activates the
    // field in: they wait one frame more.
    const bool activating = !active && GImGui->NavActivateInputId == id;
    if (options.take_keyboard && !active && !activating) {
        if (waiting == waiting_fields.end()) waiting = waiting_fields.try_emplace(key).first;
        Waiting& w = waiting->second;
        const int frame = ImGui::GetFrameCount();
        // A window's hidden sizing pass drops the request.
        if ((w.asked < 0 || frame - w.asked >= frames_to_focus) && w.requests < max_requests &&
            ImGui::GetCurrentWindow()->HiddenFramesCannotSkipItems == 0) {
            ImGui::SetKeyboardFocusHere();
            w.asked = frame;
            ++w.requests;
        }
    }
    // What was typed while waiting comes before this frame's characters.
    ImVector<ImWchar>& queue = ImGui::GetIO().InputQueueCharacters;
    ImVector<ImWchar> this_frame;
    copy_into(this_frame, queue);
    if (waiting != waiting_fields.end()) {
        ImVector<ImWchar> all;
        copy_into(all, waiting->second.typed);
        for (ImWchar c : this_frame) all.push_back(c);
        if (activating) {
            waiting->second.typed.swap(all);
            queue.clear();
        } else {
            queue.swap(all);
        }
    }

    const std::string before = text;
    ImGuiInputTextFlags flags = (options.flags & ~ImGuiInputTextFlags_EnterReturnsTrue) |
                                ImGuiInputTextFlags_CallbackResize;
    if (options.multiline) flags |= ImGuiInputTextFlags_Multiline;
    ImGui::InputTextEx(label, options.hint, text.data(), int(text.capacity() + 1), options.size, flags, grow, &text);
    const bool changed = text != before;

    if (waiting != waiting_fields.end()) {
        Waiting& w = waiting->second;
        w.frame = ImGui::GetFrameCount();
        if (ImGui::GetActiveID() == id && !activating) {
            // Typed in; the next frame shows what it changed.
            if (!w.typed.empty()) w.typed_in = w.frame;
            w.typed.clear();
        } else if (!activating) {
            copy_into(w.typed, queue);  // not taken: kept for the next frame
            queue.swap(this_frame);
        }
    }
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

bool typing_waits() {
    for (const auto& [key, waiting] : fields_waiting())
        if (key.first == ImGui::GetCurrentContext() &&
            (!waiting.typed.empty() || waiting.typed_in == ImGui::GetFrameCount()))
            return true;
    return false;
}

}  // namespace toolkit
