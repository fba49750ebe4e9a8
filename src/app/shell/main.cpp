// The program: the crash log first, then the old settings file moved in, the
// window, the state, and frames until the window closes.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>

#include <fmt/format.h>

#include "app/ops/start_up.hpp"
#include "app/settings/autosave.hpp"
#include "app/shell/crash_log.hpp"
#include "app/shell/guard.hpp"
#include "app/shell/icon.hpp"
#include "app/shell/update.hpp"
#include "engine/fonts/fonts.hpp"
#include "engine/media/media.hpp"
#include "platform/error_box.hpp"
#include "platform/thread.hpp"
#include "toolkit/audio_device.hpp"
#include "toolkit/window.hpp"

namespace {

toolkit::WindowOptions window_options() {
    toolkit::WindowOptions options;
    options.title = "Tolvanek";
    options.app_name = "Tolvanek";
    options.width = 1440;
    options.height = 1200;
    options.min_width = 900;
    options.min_height = 1000;
    options.icon = app::shell::window_icon();
    // The window bakes the interface fonts while it opens, so the atlas is
    // built once, before the first frame, and start-up leaves it alone.
    options.fonts = fonts::ui_definitions();
    return options;
}

// Set TOLVANEK_FRAME_LOG to a file to get one line per drawn frame: its
// number and whether the tool check and its GPU results have arrived. The
// program's own tests and benchmarks watch the window through it.
class FrameLog {
public:
    FrameLog() {
        const char* path = std::getenv("TOLVANEK_FRAME_LOG");
        if (path && *path) file_ = std::fopen(path, "a");
    }
    ~FrameLog() {
        if (file_) std::fclose(file_);
    }
    void frame(const app::VideoEditorApp& app, std::uint64_t number) {
        if (!file_) return;
        const auto& check = app.tools.tool_check;
        fmt::print(file_, "frame {} tools {} gpu {}\n", number, check ? 1 : 0, check && check->hardware ? 1 : 0);
        std::fflush(file_);
    }

private:
    std::FILE* file_ = nullptr;
};

}  // namespace

int main() {
    app::shell::install_crash_log();
    platform::set_current_thread_name("main");
    media::move_in_old_files();

    auto window = toolkit::Window::open(window_options());
    if (!window) {
        fmt::print(stderr, "Error: {}\n", window.error());
        // Started from Explorer, a window program has nowhere to print.
        platform::show_error_box("Tolvanek couldn't start", window.error());
        app::shell::leave(1);
    }

    std::unique_ptr<app::VideoEditorApp> state;
    app::shell::run_guarded(state, [&] {
        state = app::ops::start_up({.context = window.value()->context(),
                                    .config = app::config_path(),
                                    .audio_output = toolkit::open_audio_output,
                                    .fonts_installed = true,
                                    .background_later = true});
        FrameLog log;
        window.value()->run([&](toolkit::Frame& frame) {
            app::shell::update(*state, frame);
            // The first frame is built: the font scan and the tool check (five
            // ffmpeg runs) start while it is presented, too late to delay it.
            if (frame.number() == 1) app::ops::start_background_work(*state);
            log.frame(*state, frame.number());
            return true;
        });
        // A change saved nowhere yet (a drag released by closing the window).
        app::autosave_if_due(*state, false);
    });
    state.reset();  // stops a running export's ffmpeg
    window.value().reset();
    app::shell::leave(0);
}
