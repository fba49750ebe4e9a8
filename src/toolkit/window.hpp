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
#include "toolkit/frame.hpp"
#include "toolkit/input.hpp"
#include "toolkit/text_styles.hpp"

struct ImFont;

namespace toolkit {

// The toolkit implements the engine's interface port.
using ports::ContextHandle;
using ports::Image;

struct WindowOptions {
    std::string title = "Tolvanek";
    // The program's name for the system (audio streams, screen savers).
    std::string app_name = "Tolvanek";
    // Inner size in points (pixels at the monitor's scale); no minimum when
    // 0. The window opens as large as the display's usable area takes, down
    // to the minimum, with its top-left corner on the screen.
    int width = 1440;
    int height = 1200;
    int min_width = 0;
    int min_height = 0;
    std::optional<Image> icon;
    // The fonts of the first frame; `Context::set_fonts` replaces them.
    ports::FontDefinitions fonts = ports::FontDefinitions::defaults();
};

class Window {
public:
    // Opens the window; the error is a sentence. Without a display the
    // window is refused, unless SDL_VIDEODRIVER names a driver (SDL would
    // otherwise open an invisible offscreen window).
    static Result<std::unique_ptr<Window>, std::string> open(const WindowOptions& options);
    ~Window();
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;

    // The handle for engine modules and workers.
    ContextHandle context() const;

    // Runs frames until the window is closed or `frame` returns false. `frame`
    // runs between ImGui::NewFrame and ImGui::Render. After any input at
    // least two frames are drawn (hover settles a frame late), and more
    // while a window or pop-up is appearing (ImGui hides its first frame).
    void run(const std::function<bool(Frame&)>& frame);

    // The font of a family of the current definitions; the body style when
    // the family is unknown. Valid until the fonts are set again.
    ImFont* font(std::string_view family) const;
    ImFont* font(TextStyle style) const;

    // Called after each frame is rendered, before the buffers are swapped.
    void set_after_render(std::function<void()> hook);

    struct State;

private:
    Window() = default;
    std::unique_ptr<State> state_;
};

}  // namespace toolkit
