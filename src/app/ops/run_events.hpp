// Taking the running queue's events each frame.
#pragma once

#include <vector>

#include "app/state/video_editor_app.hpp"

namespace app::ops {

inline constexpr auto run_wake_with_events = std::chrono::milliseconds(120);
inline constexpr auto run_wake_without_events = std::chrono::milliseconds(200);

// Every waiting event, in order, then the next wake-up while the run lives:
// 120 ms after events came, 200 ms when none did. These wake-ups show the
// log and progress: the runner itself wakes the loop only for starts and ends.
void drain_run_events(VideoEditorApp& app);

// What the events do to the queue items and the log; they arrive with the
// queue panel. May end the run.
void apply_run_events(VideoEditorApp& app, std::vector<runner::RunEvent>& events);

}  // namespace app::ops
