// The export queue: batches made from the current settings, starting a run
// after every chosen item passes its check, the texts of a run, and what the
// reopened batch's buttons do to the items.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "app/state/video_editor_app.hpp"

namespace app {

inline constexpr std::string_view held_back_message = "held back until the failed items are fixed or removed";

// "00:00:30.000 / 00:01:00.000   2.00x   ~15s left": the position, the
// length, then the speed and the time left when they are known.
std::string progress_text(double seconds, double duration, std::optional<double> speed);
// "15s", "2m 05s", "1h 02m".
std::string time_left_text(std::uint64_t seconds);

// The one-line form of a stored command: every backslash, line break and
// two-space indent becomes one space (CR LF breaks first, then LF).
std::string one_line(std::string_view command);

// Adds a line to the run's log, keeping only the newest lines.
void append_log(std::vector<std::string>& log, std::string line);

// For each new item the first old one with exactly the same command; none
// when any new item has no match.
std::optional<std::vector<const QueueItem*>> carry_progress(std::span<const QueueItem> fresh,
                                                            std::span<const QueueItem> old);

}  // namespace app

namespace app::ops {

// One item per pass of every current job, all sharing one snapshot; empty
// without media.
std::vector<QueueItem> queue_items(const VideoEditorApp& app, std::uint64_t batch);
// Queues the current settings as a new batch.
void add_to_queue(VideoEditorApp& app);

// Checks the given items against their own media; runs them only when every
// check passes. Does nothing while a run lives.
void start_run(VideoEditorApp& app, std::span<const std::size_t> indices);
// Every item not yet done, in queue order.
std::vector<std::size_t> run_queue(const VideoEditorApp& app);

// The reopened batch's ways out: its items replaced by the current settings'
// (keeping the progress of unchanged passes; refused during a run), the
// settings queued as a new batch, or neither. Each ends reopen mode.
void reopen_action(VideoEditorApp& app, ReopenAction action);

}  // namespace app::ops
