// A private Xvfb server for tests and benchmarks that open a real window.
// Header only: it needs the platform layer alone, and only POSIX programs
// include it.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <string>
#include <utility>

#include "platform/process.hpp"

namespace testing_support {

// Starts Xvfb on a free display (it names the display on -displayfd);
// killed when dropped. `display()` is empty when no server came up.
class Xvfb {
public:
    explicit Xvfb(const std::string& screen = "1440x1200x24") {
        auto program = platform::find_program("Xvfb");
        if (!program) return;
        platform::ProcessSpec spec;
        spec.program = program->string();
        // -noreset: a server resetting after the last client may refuse the next one.
        spec.args = {"-displayfd", "1", "-screen", "0", screen, "-nolisten", "tcp", "-noreset"};
        spec.stdin_mode = platform::Stdio::Null;
        spec.stdout_mode = platform::Stdio::Pipe;
        spec.stderr_mode = platform::Stdio::Null;
        auto child = platform::Child::spawn(spec);
        if (!child) return;
        server_ = std::move(child.value());
        platform::Pipe out = server_.take_stdout();
        std::string number;
        char c;
        while (out.read(&c, 1) == 1 && c != '\n') number.push_back(c);
        if (!number.empty()) display_ = ":" + number;
    }
    Xvfb(const Xvfb&) = delete;
    Xvfb& operator=(const Xvfb&) = delete;
    ~Xvfb() { platform::kill_and_wait(server_); }

    const std::string& display() const { return display_; }
    std::int64_t id() const { return server_.id(); }

    // Points this process's windows at the server: SDL's X11 driver, no Wayland.
    void use() const {
        ::setenv("DISPLAY", display_.c_str(), 1);
        ::unsetenv("WAYLAND_DISPLAY");
        ::setenv("SDL_VIDEODRIVER", "x11", 1);
    }

private:
    platform::Child server_;
    std::string display_;
};

// One server per program, started on first use with the first caller's
// screen; later calls give the same one.
inline const Xvfb& private_display(const std::string& screen = "1440x1200x24") {
    static const Xvfb server(screen);
    return server;
}

// The program's server, with this process pointed at it; false when no
// server came up.
inline bool use_private_display(const std::string& screen = "1440x1200x24") {
    const Xvfb& server = private_display(screen);
    if (server.display().empty()) return false;
    server.use();
    return true;
}

}  // namespace testing_support
