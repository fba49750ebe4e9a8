// Helpers for the queue runner tests: draining a run and describing events.
#pragma once

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>

#include "engine/runner/queue.hpp"

namespace run_support {

// Events until AllDone, or until the hang guard runs out (the last entry is then no AllDone).
inline std::vector<runner::RunEvent> drain(runner::RunHandle& handle,
                                           std::chrono::seconds guard = std::chrono::seconds(120)) {
    std::vector<runner::RunEvent> events;
    // The steady clock does not jump when the system time is changed, so the guard keeps its
    // length.
    auto deadline = std::chrono::steady_clock::now() + guard;
    while (std::chrono::steady_clock::now() < deadline) {
        auto received = handle.try_recv();
        if (received.has_value()) {
            // Asked before the event is moved out of the received value.
            bool done = std::holds_alternative<runner::RunEvent::AllDone>(received.value->value);
            events.push_back(std::move(*received.value));
            if (done) break;
        } else if (received.closed()) {
            // Closed means that nothing more can come, so waiting on for AllDone would just use up
            // the guard.
            break;
        } else {
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }
    return events;
}

// The message is added for a failure alone; a kind other than Ok and Stopped counts as failed.
inline std::string outcome_text(const runner::RunOutcome& o) {
    switch (o.kind) {
        case runner::RunOutcome::Kind::Ok: return "ok";
        case runner::RunOutcome::Kind::Stopped: return "stopped";
        default: return "failed: " + o.message;
    }
}

// One compact line per event, for whole-sequence expectations.
inline std::string describe(const runner::RunEvent& e) {
    using E = runner::RunEvent;
    if (auto* s = std::get_if<E::Started>(&e.value)) return fmt::format("started {}", s->index);
    // Without a speed the line has one number fewer: "progress 7 1.5 2" is 1.5 seconds at double
    // speed, "progress 7 2" is 2 seconds at an unknown one.
    if (auto* p = std::get_if<E::Progress>(&e.value))
        return p->speed ? fmt::format("progress {} {} {}", p->index, p->seconds, *p->speed)
                        : fmt::format("progress {} {}", p->index, p->seconds);
    if (auto* l = std::get_if<E::Log>(&e.value)) return "log " + l->line;
    if (auto* f = std::get_if<E::Finished>(&e.value)) return fmt::format("finished {} {}", f->index, outcome_text(f->outcome));
    // What is left is AllDone. An event type added later would land here too, and needs its own
    // line above.
    return "all done";
}

// Keeps the order of the events, so a test can compare a whole run.
inline std::vector<std::string> describe(const std::vector<runner::RunEvent>& events) {
    std::vector<std::string> out;
    for (const auto& e : events) out.push_back(describe(e));
    return out;
}

}  // namespace run_support
