// The tool check taken the way frames take it, for tests of the state.
#pragma once

#include <chrono>
#include <thread>

#include "app/ops/tool_check.hpp"
#include "app/state/video_editor_app.hpp"

namespace app_testing {

// Takes the check's messages until it has sent everything, or until the
// guard passes (a hang guard only).
inline void wait_for_tool_check(app::VideoEditorApp& app, std::chrono::seconds guard) {
    const auto give_up = std::chrono::steady_clock::now() + guard;
    while (app.tools.tool_rx && std::chrono::steady_clock::now() < give_up) {
        app::ops::take_tool_probe(app);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

}  // namespace app_testing
