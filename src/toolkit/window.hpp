// The native window: SDL2 with an OpenGL 3 context, drawn by Dear ImGui.
// The loop sleeps until an event or the earliest repaint deadline.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.hpp"
#include "engine/ports/gui_context.hpp"

struct ImFont;

namespace toolkit {

// The toolkit implements the engine's interface port.
using ports::ContextHandle;
using ports::Image;

struct WindowOptions {
    std::string title = "Tolvanek";
    int width = 1440;
    int height = 1200;
    int min_width = 0;
    int min_height = 0;
    std::optional<Image> icon;
};

class Window {
public:
    // Opens the window with the toolkit's default fonts; the error is a sentence.
    static Result<std::unique_ptr<Window>, std::string> open(const WindowOptions& options);
    ~Window();
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;

    // The handle for engine modules and workers.
    ContextHandle context() const;

    // Runs frames until the window is closed or `frame` returns false. `frame`
    // runs between ImGui::NewFrame and ImGui::Render.
    void run(const std::function<bool()>& frame);

    // The font of a family of the current definitions; the default font when
    // the family is unknown. Valid until the fonts are set again.
    ImFont* font(std::string_view family) const;

    // Called after each frame is rendered, before the buffers are swapped.
    void set_after_render(std::function<void()> hook);

    std::uint64_t frames_rendered() const;

    struct State;

private:
    Window() = default;
    std::unique_ptr<State> state_;
};

}  // namespace toolkit
