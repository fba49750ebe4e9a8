// The export queue, its run, and reopen mode.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/state/recipe.hpp"
#include "engine/media/clipboard.hpp"
#include "engine/media/probe.hpp"
#include "engine/runner/queue.hpp"

namespace app {

enum class QueueStatus : std::uint8_t { Waiting = 0, Running = 1, Done = 2, Failed = 3, Stopped = 4 };

struct QueueItem {
    std::optional<std::size_t> variant;  // none for the whole-frame job
    std::string name;
    std::string command;
    std::string message;                 // under the item; empty for none
    std::optional<std::string> passlog;  // on the last pass of a two-pass job
    MediaInfo media;
    std::shared_ptr<const Recipe> recipe;  // shared by the whole batch
    double duration = 0;
    std::uint64_t batch = 0;
    float progress = 0;
    QueueStatus status = QueueStatus::Waiting;
};

// A queued batch open for editing, and the user's own settings to go back to
// (none when no file was open).
struct Reopened {
    std::uint64_t batch = 0;
    std::shared_ptr<Recipe> stash;
};

inline constexpr std::size_t max_run_log_lines = 500;

struct Queue {
    std::vector<QueueItem> items;
    std::uint64_t next_batch = 0;
    std::optional<Reopened> reopened;
    std::optional<runner::RunHandle> run;  // dropping it stops the export
    std::vector<std::string> run_log;
    std::optional<std::string> notice;  // reopen and clipboard results
    std::optional<clipboard::Copy> clipboard;
    // The frame that first saw the copy succeed: its mark lasts from there.
    std::optional<std::chrono::steady_clock::time_point> copy_seen;
};

}  // namespace app
