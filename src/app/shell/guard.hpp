// The GUI thread's last line: a failure that escapes the frame loop.
#pragma once

#include <functional>
#include <memory>

#include "app/state/video_editor_app.hpp"

namespace app::shell {

// The status the program ends with after such a failure.
inline constexpr int failure_status = 101;

// Runs `body`. When an exception escapes it, the crash log gets its entry,
// the state is destroyed (a running export's ffmpeg is killed with it, never
// left running), and the process ends with failure_status without running
// static destructors, which detached workers may still be using.
void run_guarded(std::unique_ptr<VideoEditorApp>& state, const std::function<void()>& body);

// Flushes the standard streams and ends the process without static destructors.
[[noreturn]] void leave(int status);

}  // namespace app::shell
