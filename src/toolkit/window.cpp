#include "toolkit/window.hpp"

#include <SDL.h>
#include <SDL_opengl.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <limits>
#include <map>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "backends/imgui_impl_opengl3.h"
#include "backends/imgui_impl_sdl.h"
#include "imgui.h"
#include "imgui_internal.h"
#include "platform/display_scale.hpp"
#include "platform/drop_target.hpp"
#include "platform/termination.hpp"
#include "toolkit/font_atlas.hpp"
#include "toolkit/input_events.hpp"
#include "toolkit/screen_units.hpp"
#include "toolkit/system_window.hpp"
#include "toolkit/text_field.hpp"
#include "toolkit/texture_fit.hpp"

namespace toolkit {

using ports::Context;
using ports::FontDefinitions;
using ports::Texture;
using ports::TextureHandle;

namespace {

using Clock = std::chrono::steady_clock;
constexpr std::int64_t no_deadline = std::numeric_limits<std::int64_t>::max();

std::int64_t now_ns() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch()).count();
}

// What the context shares with the loop; it outlives the window when a
// worker still holds the context.
struct Shared {
    std::atomic<std::int64_t> deadline{no_deadline};  // steady clock, ns
    std::atomic<bool> wake_posted{false};
    std::atomic<bool> open{true};
    std::atomic<std::int64_t> predicted_ns{16'666'667};
    std::uint32_t wake_event = 0;
    std::uint32_t max_texture_side = 0;  // GL_MAX_TEXTURE_SIZE

    std::mutex doomed_mutex;
    std::vector<GLuint> doomed;  // textures whose last handle is gone

    // Lowers the deadline to `at`; wakes the loop when it was lowered, with at
    // most one wake event waiting in SDL's queue.
    void repaint_at(std::int64_t at) {
        std::int64_t current = deadline.load();
        while (at < current)
            if (deadline.compare_exchange_weak(current, at)) {
                if (!wake_posted.exchange(true) && open.load()) {
                    SDL_Event event{};
                    event.type = wake_event;
                    if (SDL_PushEvent(&event) != 1) wake_posted = false;
                }
                return;
            }
    }
};

class GlTexture : public Texture {
public:
    GlTexture(std::string name, std::shared_ptr<Shared> shared) : name_(std::move(name)), shared_(std::move(shared)) {
        glGenTextures(1, &id_);
        glBindTexture(GL_TEXTURE_2D, id_);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    }
    ~GlTexture() override {
        std::lock_guard lock(shared_->doomed_mutex);
        shared_->doomed.push_back(id_);
    }
    const std::string& name() const override { return name_; }
    std::uint32_t width() const override { return width_; }
    std::uint32_t height() const override { return height_; }
    std::uintptr_t id() const override { return id_; }

    void set(const Image& image) override {
        const bool complete = image.rgba.size() == std::size_t(image.width) * image.height * 4;
        // A picture the driver cannot take is shrunk to its largest side.
        const Size size = fit_size({image.width, image.height}, shared_->max_texture_side);
        Image shrunk;
        if (complete && size != Size{image.width, image.height}) shrunk = shrink(image, size);
        const Image& upload = shrunk.width != 0 ? shrunk : image;
        const void* pixels = complete && size.width != 0 ? upload.rgba.data() : nullptr;
        glBindTexture(GL_TEXTURE_2D, id_);
        glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
        glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
        while (glGetError() != GL_NO_ERROR) {
        }
        if (size.width == width_ && size.height == height_ && allocated_) {
            if (pixels)
                glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, GLsizei(width_), GLsizei(height_), GL_RGBA, GL_UNSIGNED_BYTE,
                                pixels);
        } else {
            glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, GLsizei(size.width), GLsizei(size.height), 0, GL_RGBA,
                         GL_UNSIGNED_BYTE, pixels);
            // Refused (out of memory): an empty texture, never a size the driver has not got.
            const bool refused = glGetError() != GL_NO_ERROR;
            width_ = refused ? 0 : size.width;
            height_ = refused ? 0 : size.height;
            allocated_ = !refused;
        }
    }

private:
    std::string name_;
    std::shared_ptr<Shared> shared_;
    GLuint id_ = 0;
    std::uint32_t width_ = 0, height_ = 0;
    bool allocated_ = false;
};

class SdlContext : public Context {
public:
    explicit SdlContext(std::shared_ptr<Shared> shared) : shared_(std::move(shared)) {}

    void request_repaint() override { shared_->repaint_at(now_ns()); }
    void request_repaint_after(std::chrono::nanoseconds delay) override {
        std::int64_t now = now_ns();
        std::int64_t d = delay.count() < 0 ? 0 : delay.count();
        shared_->repaint_at(d > no_deadline - now ? no_deadline - 1 : now + d);
    }
    std::chrono::nanoseconds predicted_frame_time() const override {
        return std::chrono::nanoseconds(shared_->predicted_ns.load());
    }
    TextureHandle load_texture(std::string name, const Image& image) override {
        auto texture = std::make_shared<GlTexture>(std::move(name), shared_);
        texture->set(image);
        return texture;
    }
    void set_fonts(FontDefinitions definitions) override {
        {
            std::lock_guard lock(fonts_mutex);
            pending_fonts = std::move(definitions);
        }
        request_repaint();  // the next frame builds them
    }

    std::mutex fonts_mutex;
    std::optional<FontDefinitions> pending_fonts;

private:
    std::shared_ptr<Shared> shared_;
};

// The open window, which a termination request closes.
std::mutex current_mutex;
std::weak_ptr<Shared> current_window;

// False when no window is open to take the request.
bool close_current_window() {
    std::shared_ptr<Shared> shared;
    {
        std::lock_guard lock(current_mutex);
        shared = current_window.lock();
    }
    if (!shared || !shared->open.load()) return false;
    SDL_Event event{};
    event.type = SDL_QUIT;
    return SDL_PushEvent(&event) == 1;
}

// Whether ImGui kept something hidden this frame that the next one shows: a
// window or pop-up on its first frame (auto-sized ones are measured before
// they are drawn), or a pop-up opened during the frame.
bool imgui_appearing() {
    const ImGuiContext& g = *GImGui;
    for (const ImGuiWindow* window : g.Windows)
        if (window->Active &&
            (window->Appearing || window->HiddenFramesCannotSkipItems > 0 || window->HiddenFramesCanSkipItems > 0))
            return true;
    for (const ImGuiPopupData& popup : g.OpenPopupStack)
        if (popup.OpenFrameCount == g.FrameCount) return true;
    return false;
}

// Frames drawn in a row for something appearing (or typing a field takes
// later), with no input; a guard against a window that never stops
// appearing.
constexpr int max_appearing_frames = 4;

}  // namespace

struct Window::State {
    SDL_Window* window = nullptr;
    SDL_GLContext gl = nullptr;
    std::shared_ptr<Shared> shared;
    std::shared_ptr<SdlContext> context;
    FontAtlas atlas;
    InputCollector collector;
    // The system's drag and drop, where it reports the hover too (Windows).
    std::unique_ptr<platform::DropTarget> drop;
    std::function<void()> after_render;
    std::uint64_t frames = 0;
    bool extra_frame = true;  // ImGui settles one frame after input
    int appearing_frames = 0;
    bool imgui_ready = false;
    float scale = 1.0f;  // pixels per point

    void update_predicted_frame_time() {
        SDL_DisplayMode mode{};
        int refresh = 0;
        int display = SDL_GetWindowDisplayIndex(window);
        if (display >= 0 && SDL_GetCurrentDisplayMode(display, &mode) == 0) refresh = mode.refresh_rate;
        if (refresh <= 0) refresh = 60;  // unknown (Xvfb reports 0)
        shared->predicted_ns = std::llround(1e9 / refresh);
    }

    void build_fonts(FontDefinitions definitions) {
        atlas.build(std::move(definitions), scale);
        renew_fonts_texture();
    }

    void renew_fonts_texture() {
        if (imgui_ready) {
            ImGui_ImplOpenGL3_DestroyFontsTexture();
            ImGui_ImplOpenGL3_CreateFontsTexture();
        }
    }

    float read_scale() const { return usable_ui_scale(platform::display_scale(system_window_handle(window))); }

    // The inner size in points, as last drawn.
    float points_w = 0, points_h = 0;
    int min_points_w = 0, min_points_h = 0;

    // The first size and place: the asked size in points where the usable
    // area of the window's display takes it, else as large as fits.
    void place(int width, int height) {
        const int wanted_w = points_to_pixels(float(width), scale);
        const int wanted_h = points_to_pixels(float(height), scale);
        const int min_w = points_to_pixels(float(min_points_w), scale);
        const int min_h = points_to_pixels(float(min_points_h), scale);
        SDL_Rect area{};
        const int display = std::max(SDL_GetWindowDisplayIndex(window), 0);
        if (SDL_GetDisplayUsableBounds(display, &area) != 0 || area.w <= 0 || area.h <= 0) {
            SDL_SetWindowSize(window, std::max(wanted_w, min_w), std::max(wanted_h, min_h));
            SDL_SetWindowPosition(window, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED);
            return;
        }
        FrameWidths frame;
        if (SDL_GetWindowBordersSize(window, &frame.top, &frame.left, &frame.bottom, &frame.right) != 0)
            frame = FrameWidths{};
        const ScreenRect placed =
            first_placement(wanted_w, wanted_h, min_w, min_h, {area.x, area.y, area.w, area.h}, frame);
        SDL_SetWindowSize(window, placed.width, placed.height);
        SDL_SetWindowPosition(window, placed.x, placed.y);
    }

    void set_minimum_size() {
        if (min_points_w > 0 || min_points_h > 0)
            SDL_SetWindowMinimumSize(window, points_to_pixels(float(min_points_w), scale),
                                     points_to_pixels(float(min_points_h), scale));
    }

    // On a monitor of another scale the window keeps its size in points
    // and the fonts are baked again for the new pixels.
    void follow_scale() {
        const float now = read_scale();
        if (now == scale) return;
        scale = now;
        set_minimum_size();
        if (points_w > 0 && points_h > 0)
            SDL_SetWindowSize(window, points_to_pixels(points_w, scale), points_to_pixels(points_h, scale));
        atlas.rescale(scale);
        renew_fonts_texture();
    }

    // The backend reports the window in pixels; ImGui works in points.
    void to_points(ImGuiIO& io) const {
        if (scale == 1.0f) return;
        io.DisplaySize = ImVec2(pixels_to_points(io.DisplaySize.x, scale), pixels_to_points(io.DisplaySize.y, scale));
        io.DisplayFramebufferScale = ImVec2(io.DisplayFramebufferScale.x * scale, io.DisplayFramebufferScale.y * scale);
        if (ImGui::IsMousePosValid(&io.MousePos))
            io.MousePos = ImVec2(pixels_to_points(io.MousePos.x, scale), pixels_to_points(io.MousePos.y, scale));
    }

    void delete_doomed_textures() {
        std::vector<GLuint> ids;
        {
            std::lock_guard lock(shared->doomed_mutex);
            ids.swap(shared->doomed);
        }
        if (!ids.empty()) glDeleteTextures(GLsizei(ids.size()), ids.data());
    }

    // Waits for events or the deadline; false when the window was closed.
    // Sets `due` when a frame is wanted.
    bool wait(bool& due) {
        due = false;
        SDL_Event event;
        bool have = false;
        const bool settle = std::exchange(extra_frame, false);
        if (settle) {
            have = SDL_PollEvent(&event) == 1;
            due = true;
        } else {
            std::int64_t deadline = shared->deadline.load();
            if (deadline == no_deadline) {
                have = SDL_WaitEvent(&event) == 1;
            } else {
                std::int64_t left = deadline - now_ns();
                if (left <= 0) {
                    have = SDL_PollEvent(&event) == 1;
                } else {
                    // Whole milliseconds, rounded up so that the deadline has passed on waking.
                    std::int64_t ms = (left + 999'999) / 1'000'000;
                    have = SDL_WaitEventTimeout(&event, int(std::min<std::int64_t>(ms, 1 << 30))) == 1;
                }
            }
        }
        // Take every waiting event, so that a burst of input gives one frame.
        bool input = false;
        while (have) {
            if (event.type == shared->wake_event) {
                shared->wake_posted = false;
            } else {
                ImGui_ImplSDL2_ProcessEvent(&event);
                collector.add(event, modifiers_of(Uint16(SDL_GetModState())));
                if (event.type == SDL_QUIT) return false;
                if (event.type == SDL_WINDOWEVENT && event.window.event == SDL_WINDOWEVENT_CLOSE &&
                    event.window.windowID == SDL_GetWindowID(window))
                    return false;
                if (event.type == SDL_WINDOWEVENT && event.window.event == SDL_WINDOWEVENT_DISPLAY_CHANGED)
                    update_predicted_frame_time();
                // A move to another monitor, or the system's scale changed
                // (Windows resizes the window then).
                if (event.type == SDL_WINDOWEVENT &&
                    (event.window.event == SDL_WINDOWEVENT_DISPLAY_CHANGED ||
                     event.window.event == SDL_WINDOWEVENT_MOVED || event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED))
                    follow_scale();
                input = true;
            }
            have = SDL_PollEvent(&event) == 1;
        }
        if (input) {
            due = true;
            extra_frame = true;
            appearing_frames = 0;
        }
        if (shared->deadline.load() <= now_ns()) due = true;
        return true;
    }

    bool frame(const std::function<bool(Frame&)>& build) {
        // Requests already due are served by this frame; later ones stay.
        std::int64_t deadline = shared->deadline.load();
        std::int64_t now = now_ns();
        while (deadline <= now && !shared->deadline.compare_exchange_weak(deadline, no_deadline)) {
        }
        {
            std::optional<FontDefinitions> pending;
            {
                std::lock_guard lock(context->fonts_mutex);
                pending.swap(context->pending_fonts);
            }
            if (pending) build_fonts(std::move(*pending));
        }
        ImGui_ImplOpenGL3_NewFrame();
        ImGui_ImplSDL2_NewFrame();
        ImGuiIO& io = ImGui::GetIO();
        to_points(io);
        points_w = io.DisplaySize.x;
        points_h = io.DisplaySize.y;
        ImGui::NewFrame();
        Input input = collector.take();
        if (drop) {
            input.hovered_file = drop->hovered();
            for (auto& path : drop->take_dropped()) input.dropped_files.push_back(std::move(path));
        }
        if (ImGui::IsMousePosValid()) input.pointer = Vec2{io.MousePos.x, io.MousePos.y};
        input.pointer_held = ImGui::IsAnyMouseDown();
        input.text_focus = io.WantTextInput;
        Frame frame(input, context, atlas, frames + 1);
        bool keep_going = build(frame);
        ImGui::Render();
        if (imgui_appearing() || typing_waits()) {
            if (appearing_frames < max_appearing_frames) {
                ++appearing_frames;
                extra_frame = true;
            }
        } else {
            appearing_frames = 0;
        }
        glViewport(0, 0, int(io.DisplaySize.x * io.DisplayFramebufferScale.x),
                   int(io.DisplaySize.y * io.DisplayFramebufferScale.y));
        glClearColor(0.1f, 0.1f, 0.1f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
        ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
        ++frames;
        if (after_render) after_render();
        // Textures dropped up to now were drawn at the latest in this frame.
        delete_doomed_textures();
        SDL_GL_SwapWindow(window);
        return keep_going;
    }
};

namespace {

// The fonts of the first frame, baked on a thread of their own while SDL and
// OpenGL start (they need neither); given to the context once it exists.
class Baking {
public:
    // `scale` is a guess (the primary monitor's); the window's own may differ.
    Baking(FontAtlas& fonts, const FontDefinitions& definitions, float scale)
        : fonts_(fonts), atlas_(IM_NEW(ImFontAtlas)()), scale_(scale) {
        try {
            thread_ = std::thread([this, definitions] { bake(definitions); });
        } catch (const std::system_error&) {
            bake(definitions);
        }
    }
    float scale() const { return scale_; }
    Baking(const Baking&) = delete;
    Baking& operator=(const Baking&) = delete;
    ~Baking() {
        if (thread_.joinable()) thread_.join();
        if (atlas_) IM_DELETE(atlas_);
    }
    // Before the context is made: ImGui's allocation count belongs to it.
    void finish() {
        if (thread_.joinable()) thread_.join();
    }
    // Into the current context.
    void install() {
        finish();
        fonts_.install(std::exchange(atlas_, nullptr));
    }

private:
    void bake(const FontDefinitions& definitions) {
        fonts_.bake(definitions, *atlas_, scale_);
        // The renderer's pixels too, rather than on the first frame.
        unsigned char* pixels = nullptr;
        int width = 0, height = 0;
        atlas_->GetTexDataAsRGBA32(&pixels, &width, &height);
    }
    FontAtlas& fonts_;
    ImFontAtlas* atlas_;
    float scale_;
    std::thread thread_;
};

}  // namespace

Result<std::unique_ptr<Window>, std::string> Window::open(const WindowOptions& options) {
    auto state = std::make_unique<State>();
    Baking baking(state->atlas, options.fonts, usable_ui_scale(platform::display_scale(nullptr)));
    if (!options.app_name.empty()) SDL_SetHint(SDL_HINT_APP_NAME, options.app_name.c_str());
    // SDL's own handlers notice a signal only at the next event; ours wake the loop.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_TIMER) != 0)
        return Err(fmt::format("couldn't start the window system: {}", SDL_GetError()));
    // Without a display SDL falls back to drivers that draw nowhere; take
    // them only when asked for by name.
    const char* asked = SDL_getenv("SDL_VIDEODRIVER");
    const char* driver = SDL_GetCurrentVideoDriver();
    if ((!asked || !*asked) && driver &&
        (std::string_view(driver) == "offscreen" || std::string_view(driver) == "dummy")) {
        SDL_Quit();
        return Err(std::string("there is no display to open the window on (neither DISPLAY nor WAYLAND_DISPLAY "
                               "names one)"));
    }
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_FLAGS, 0);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 2);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 0);
    SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 8);

    std::unique_ptr<Window> window(new Window());
    // Hidden until it has its size and place, which depend on its monitor.
    state->window = SDL_CreateWindow(options.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                     options.width, options.height,
                                     SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI |
                                         SDL_WINDOW_HIDDEN);
    if (!state->window) {
        std::string error = fmt::format("couldn't open the window: {}", SDL_GetError());
        SDL_Quit();
        return Err(error);
    }
    state->scale = state->read_scale();
    state->min_points_w = std::max(options.min_width, 0);
    state->min_points_h = std::max(options.min_height, 0);
    state->set_minimum_size();
    state->place(options.width, options.height);
    SDL_ShowWindow(state->window);
    if (options.icon && options.icon->rgba.size() == std::size_t(options.icon->width) * options.icon->height * 4) {
        SDL_Surface* icon = SDL_CreateRGBSurfaceWithFormatFrom(
            const_cast<std::uint8_t*>(options.icon->rgba.data()), int(options.icon->width),
            int(options.icon->height), 32, int(options.icon->width * 4), SDL_PIXELFORMAT_RGBA32);
        if (icon) {
            SDL_SetWindowIcon(state->window, icon);
            SDL_FreeSurface(icon);
        }
    }
    state->gl = SDL_GL_CreateContext(state->window);
    if (!state->gl) {
        std::string error = fmt::format("couldn't create an OpenGL 3.2 context: {}", SDL_GetError());
        SDL_DestroyWindow(state->window);
        SDL_Quit();
        return Err(error);
    }
    SDL_GL_MakeCurrent(state->window, state->gl);
    SDL_GL_SetSwapInterval(1);

    state->shared = std::make_shared<Shared>();
    state->shared->wake_event = SDL_RegisterEvents(1);
    GLint max_side = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &max_side);
    state->shared->max_texture_side = max_side > 0 ? std::uint32_t(max_side) : 2048;
    state->context = std::make_shared<SdlContext>(state->shared);
    {
        std::lock_guard lock(current_mutex);
        current_window = state->shared;
    }
    platform::on_termination(close_current_window);
    state->update_predicted_frame_time();
    // Where the system's drop target takes the window, it delivers the drops
    // itself: SDL's own drop handling is turned off, so nothing comes twice.
    if (void* handle = system_window_handle(state->window)) {
        SDL_EventState(SDL_DROPFILE, SDL_DISABLE);
        state->drop = platform::DropTarget::attach(handle, [shared = state->shared] { shared->repaint_at(now_ns()); });
        if (!state->drop) SDL_EventState(SDL_DROPFILE, SDL_ENABLE);
    }

    baking.finish();
    IMGUI_CHECKVERSION();
    ImGui::CreateContext();
    ImGuiIO& io = ImGui::GetIO();
    io.IniFilename = nullptr;
    io.LogFilename = nullptr;
    // Arrows and Space belong to the application's shortcuts, not to widgets.
    io.ConfigFlags &= ~ImGuiConfigFlags_NavEnableKeyboard;
    // Windows and pop-ups hide what lies beneath them.
    ImGuiStyle& style = ImGui::GetStyle();
    style.Colors[ImGuiCol_WindowBg].w = 1.0f;
    style.Colors[ImGuiCol_PopupBg].w = 1.0f;
    ImGui_ImplSDL2_InitForOpenGL(state->window, state->gl);
    ImGui_ImplOpenGL3_Init("#version 150");
    baking.install();
    if (baking.scale() != state->scale) state->atlas.rescale(state->scale);
    state->imgui_ready = true;
    window->state_ = std::move(state);
    return window;
}

Window::~Window() {
    if (!state_) return;
    state_->shared->open = false;
    state_->drop.reset();  // revoked while the window still exists
    state_->delete_doomed_textures();
    ImGui_ImplOpenGL3_Shutdown();
    ImGui_ImplSDL2_Shutdown();
    ImGui::DestroyContext();
    SDL_GL_DeleteContext(state_->gl);
    SDL_DestroyWindow(state_->window);
    SDL_Quit();
}

ContextHandle Window::context() const { return state_->context; }

void Window::run(const std::function<bool(Frame&)>& frame) {
    while (true) {
        bool due = false;
        if (!state_->wait(due)) return;
        if (!due) continue;
        if (!state_->frame(frame)) return;
    }
}

ImFont* Window::font(std::string_view family) const { return state_->atlas.family(family); }

ImFont* Window::font(TextStyle style) const { return state_->atlas.style(style); }

void Window::set_after_render(std::function<void()> hook) { state_->after_render = std::move(hook); }

}  // namespace toolkit
