// Snapshots of the editor and reopen mode: taking and restoring a recipe,
// the three ways out of a reopened batch, and why the current settings can't
// be queued or can't update it.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "app/state/video_editor_app.hpp"

namespace app::ops {

// The current settings; none without media.
std::optional<Recipe> recipe(const VideoEditorApp& app);
// Puts a recipe back into the editor, reopening its source when another file
// is open. On error (a missing or unreadable source) nothing changes.
std::optional<std::string> restore(VideoEditorApp& app, Recipe recipe);

void reopen_action(VideoEditorApp& app, ReopenAction action);
// Leaves reopen mode and goes back to the stashed settings.
void close_reopened(VideoEditorApp& app);

std::vector<std::string> queue_blockers(const VideoEditorApp& app);
std::optional<std::string> update_blocker(const VideoEditorApp& app);

}  // namespace app::ops
