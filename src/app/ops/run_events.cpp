/*
 * Moves what the runner reports into the queue in two steps: everything waiting in the channel is
 * collected first, then applied to the items and the log as one batch. Events name items by
 * position in queue.items, so an event reaches the right item only while those positions hold.
 * Applying a batch can release queue.run, which is why the handle is tested again before the next
 * wake-up is asked for.
 */
#include "app/ops/run_events.hpp"

#include <cmath>
#include <type_traits>

#include "app/ops/queue.hpp"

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

void apply_run_events(VideoEditorApp& app, std::vector<runner::RunEvent>& events) {
    Queue& queue = app.queue;
    // A position past the end gives null, and the event then changes no item. The comparison is
    // made in 64 bits, before the index is narrowed.
    auto item_at = [&](std::uint64_t index) -> QueueItem* {
        return index < queue.items.size() ? &queue.items[static_cast<std::size_t>(index)] : nullptr;
    };
    for (runner::RunEvent& event : events) {
        std::visit(
            [&](auto& e) {
                using E = std::decay_t<decltype(e)>;
                if constexpr (std::is_same_v<E, runner::RunEvent::Started>) {
                    if (QueueItem* item = item_at(e.index)) {
                        item->status = QueueStatus::Running;
                        item->progress = 0;
                        item->message = "Starting\u2026";
                        append_log(queue.run_log, "$ " + one_line(item->command));
                    }
                } else if constexpr (std::is_same_v<E, runner::RunEvent::Progress>) {
                    if (QueueItem* item = item_at(e.index)) {
                        const double d = item->duration;
                        // The inner fmax also turns a NaN into 0. With a duration of 120, 30
                        // seconds gives 0.25 and 130 seconds gives 1; without a positive duration
                        // the bar stays at 0 while the text still updates.
                        item->progress = d > 0 ? static_cast<float>(std::fmin(std::fmax(e.seconds / d, 0.0), 1.0)) : 0.0f;
                        item->message = progress_text(e.seconds, d, e.speed);
                    }
                } else if constexpr (std::is_same_v<E, runner::RunEvent::Log>) {
                    append_log(queue.run_log, std::move(e.line));
                } else if constexpr (std::is_same_v<E, runner::RunEvent::Finished>) {
                    if (QueueItem* item = item_at(e.index)) {
                        switch (e.outcome.kind) {
                        case runner::RunOutcome::Kind::Ok:
                            item->status = QueueStatus::Done;
                            // Set to full because the last progress report may have stopped short
                            // of the end; the other two outcomes leave the bar where it was.
                            item->progress = 1;
                            item->message.clear();
                            break;
                        case runner::RunOutcome::Kind::Failed:
                            item->status = QueueStatus::Failed;
                            item->message = e.outcome.message;
                            break;
                        case runner::RunOutcome::Kind::Stopped:
                            item->status = QueueStatus::Stopped;
                            item->message = "Stopped";
                            break;
                        }
                    }
                } else {
                    // The one place the run ends: dropping the handle earlier would kill it.
                    queue.run.reset();
                }
            },
            event.value);
    }
}

}  // namespace app::ops
