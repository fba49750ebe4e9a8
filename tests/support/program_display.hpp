// For test programs that start the real tolvanek under a private Xvfb
// server. Header only; POSIX programs only.
#pragma once

#include <sys/prctl.h>
#include <sys/types.h>

#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "xvfb.hpp"

extern char** environ;

namespace testing_support {

// The server the program's window opens on, room for the 1440 x 1200 window.
struct ProgramDisplay {
    static inline std::string name;
    static inline pid_t server = -1;
};

// Registered as a GoogleTest environment: orphans of the program come to
// this process (so a left-over child shows), and the server starts.
class ProgramDisplayEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        prctl(PR_SET_CHILD_SUBREAPER, 1);
        const Xvfb& xvfb = private_display("1600x1300x24");
        ProgramDisplay::name = xvfb.display();
        ProgramDisplay::server = static_cast<pid_t>(xvfb.id());
        ASSERT_FALSE(ProgramDisplay::name.empty()) << "Xvfb gave no display";
    }
};

// This process's environment without the display, data-folder and frame-log
// variables, nor any variable `add` sets; then `add`.
inline std::vector<std::string> program_environment(const std::vector<std::string>& add) {
    auto named = [](std::string_view entry, std::string_view name) {
        return entry.size() > name.size() && entry.starts_with(name) && entry[name.size()] == '=';
    };
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        const std::string_view entry = *e;
        bool drop = false;
        for (std::string_view name : {"DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER", "APPDATA", "TOLVANEK_FRAME_LOG"})
            drop = drop || named(entry, name);
        for (const std::string& a : add) drop = drop || named(entry, std::string_view(a).substr(0, a.find('=')));
        if (!drop) env.emplace_back(entry);
    }
    env.insert(env.end(), add.begin(), add.end());
    return env;
}

}  // namespace testing_support
