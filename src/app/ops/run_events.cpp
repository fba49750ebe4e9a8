#include "app/ops/run_events.hpp"

namespace app::ops {

void drain_run_events(VideoEditorApp& app) {
    if (!app.queue.run) return;
    std::vector<runner::RunEvent> events;
    while (true) {
        auto received = app.queue.run->try_recv();
        if (!received.has_value()) break;
        events.push_back(std::move(*received.value));
    }
    if (events.empty()) {
        if (app.ctx) app.ctx->request_repaint_after(run_wake_without_events);
        return;
    }
    apply_run_events(app, events);
    if (app.queue.run && app.ctx) app.ctx->request_repaint_after(run_wake_with_events);
}

void apply_run_events(VideoEditorApp&, std::vector<runner::RunEvent>&) {}

}  // namespace app::ops
