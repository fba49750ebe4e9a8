// Reopen mode: taking and restoring a recipe (a snapshot of the editor),
// opening a queued batch with the user's own settings stashed, going back to
// them, and why the current settings can't be queued or can't update the
// batch. Opening a file and the queue call it; it calls neither.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "app/state/video_editor_app.hpp"

namespace app {

// The frame sizes of the recipe's jobs that no longer have a queued item.
std::vector<std::size_t> drop_removed_sizes(std::span<const OutputJob> recipe_jobs,
                                            std::span<const std::optional<std::size_t>> queued);

// "queue item", "queue item 3", "queue items 3–4".
std::string batch_name(std::span<const QueueItem> items, std::uint64_t batch);

}  // namespace app

namespace app::ops {

// The current settings; none without media.
std::optional<Recipe> recipe(const VideoEditorApp& app);
// Puts a recipe back into the editor, reopening its source when another file
// is open. On error (a missing or unreadable source) nothing changes.
std::optional<std::string> restore(VideoEditorApp& app, Recipe recipe);

// Opens a queued batch in the editor, keeping the user's own settings aside.
void reopen(VideoEditorApp& app, std::uint64_t batch);
// Leaves reopen mode and goes back to the stashed settings.
void close_reopened(VideoEditorApp& app);
// Whether the reopened batch's queued commands differ from the current jobs'.
bool reopened_changed(const VideoEditorApp& app);

std::vector<std::string> queue_blockers(const VideoEditorApp& app);
std::optional<std::string> update_blocker(const VideoEditorApp& app);

}  // namespace app::ops
