// A Dear ImGui context without a window or renderer, driven frame by frame
// with scripted pointer, keys and typed text.
#pragma once

#include <functional>

#include "imgui.h"

namespace headless {

class Gui {
public:
    Gui() {
        context_ = ImGui::CreateContext();
        ImGuiIO& io = ImGui::GetIO();
        io.IniFilename = nullptr;
        io.LogFilename = nullptr;
        io.DisplaySize = ImVec2(800, 600);
        io.DeltaTime = 1.0f / 60;
        for (int key = 0; key < ImGuiKey_COUNT; ++key) io.KeyMap[key] = key;
        unsigned char* pixels = nullptr;
        int w = 0, h = 0;
        io.Fonts->GetTexDataAsAlpha8(&pixels, &w, &h);
    }
    ~Gui() { ImGui::DestroyContext(context_); }
    Gui(const Gui&) = delete;
    Gui& operator=(const Gui&) = delete;

    ImGuiIO& io() { return ImGui::GetIO(); }

    // One frame with `body` inside a full-size window.
    void frame(const std::function<void()>& body) {
        ImGui::NewFrame();
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(io().DisplaySize);
        ImGui::Begin("headless", nullptr, ImGuiWindowFlags_NoDecoration);
        body();
        ImGui::End();
        ImGui::Render();
        io().ClearInputCharacters();
    }

    void point(ImVec2 at) { io().MousePos = at; }
    void press(bool down) { io().MouseDown[0] = down; }
    void key(ImGuiKey_ key, bool down) { io().KeysDown[key] = down; }

private:
    ImGuiContext* context_ = nullptr;
};

// A left click at `at`: pressed over one frame, released over the next;
// `frame` draws one frame.
inline void click(Gui& gui, ImVec2 at, const std::function<void()>& frame) {
    gui.point(at);
    gui.press(true);
    frame();
    gui.press(false);
    frame();
}

// The centre of the last item.
inline ImVec2 item_centre() {
    ImVec2 min = ImGui::GetItemRectMin(), max = ImGui::GetItemRectMax();
    return ImVec2((min.x + max.x) / 2, (min.y + max.y) / 2);
}

}  // namespace headless
