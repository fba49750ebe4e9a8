// Reading back the frame just drawn in a real window, and saving it as PNG
// for a look by eye. Header only: for the test programs that link the
// toolkit (OpenGL, ImGui) and the engine's fonts.
#pragma once

#include <SDL_opengl.h>

#include <algorithm>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/fonts/fonts.hpp"
#include "imgui.h"
#include "stb/stb_image_write.h"
#include "toolkit/window.hpp"

namespace testing_support {

struct Screenshot {
    int width = 0, height = 0;
    std::vector<unsigned char> rgba;  // top row first
    bool empty() const { return rgba.empty(); }
    const unsigned char* pixel(int x, int y) const { return &rgba[(std::size_t(y) * width + x) * 4]; }
};

// The whole frame buffer; call it from the window's after-render hook.
inline Screenshot read_screenshot() {
    Screenshot shot;
    const ImGuiIO& io = ImGui::GetIO();
    shot.width = int(io.DisplaySize.x * io.DisplayFramebufferScale.x);
    shot.height = int(io.DisplaySize.y * io.DisplayFramebufferScale.y);
    const std::size_t row = std::size_t(shot.width) * 4;
    std::vector<unsigned char> up(row * shot.height);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, shot.width, shot.height, GL_RGBA, GL_UNSIGNED_BYTE, up.data());
    // GL rows run bottom to top.
    shot.rgba.resize(up.size());
    for (int y = 0; y < shot.height; ++y)
        std::copy_n(&up[std::size_t(shot.height - 1 - y) * row], row, &shot.rgba[std::size_t(y) * row]);
    return shot;
}

inline bool save_png(const Screenshot& shot, const std::string& path) {
    if (shot.empty()) return false;
    stbi_flip_vertically_on_write(0);
    return stbi_write_png(path.c_str(), shot.width, shot.height, 4, shot.rgba.data(), shot.width * 4) != 0;
}

// A real window with the program's interface fonts; none, with a test
// failure, when it cannot open.
inline std::unique_ptr<toolkit::Window> open_window(const std::string& title, int width, int height) {
    toolkit::WindowOptions options;
    options.title = title;
    options.width = width;
    options.height = height;
    options.fonts = fonts::ui_definitions();
    auto opened = toolkit::Window::open(options);
    if (!opened) {
        ADD_FAILURE() << opened.error();
        return nullptr;
    }
    return std::move(opened.value());
}

// Draws `draw` for `frames` frames, each asking for the next (the layout
// settles over a few), and reads back the frame buffer of the next to last.
inline Screenshot shoot_frames(toolkit::Window& window, int frames, const std::function<void(toolkit::Frame&)>& draw) {
    Screenshot shot;
    int frame = 0;
    window.set_after_render([&] {
        if (frame == frames - 1) shot = read_screenshot();
    });
    window.run([&](toolkit::Frame& f) {
        draw(f);
        f.context()->request_repaint();
        return ++frame < frames;
    });
    window.set_after_render({});
    return shot;
}

}  // namespace testing_support
