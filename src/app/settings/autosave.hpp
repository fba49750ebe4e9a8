// Reading config.json at start-up and saving it after changes.
#pragma once

#include <filesystem>

#include "app/settings/app_config.hpp"
#include "app/state/video_editor_app.hpp"

namespace app {

// config.json in the data folder.
std::filesystem::path config_path();

// The settings in a file. A file that cannot be read gives no keys and stays
// where it is; one that is not UTF-8 or does not parse gives no keys and is
// moved aside to config.json.unreadable (replacing an older one).
AppConfig read_settings(const std::filesystem::path& path);

// Writes the state's settings through config.json.tmp. Failures are ignored.
void save_settings(const VideoEditorApp& app, const std::filesystem::path& path);

// The saving gates: only with config_dirty set, outside reopen mode and with
// no pointer button held; then config_dirty is cleared whatever the write did.
// True when a save was attempted.
bool autosave_if_due(VideoEditorApp& app, bool pointer_held, const std::filesystem::path& path);
// The same with config.json in the data folder, looked up only when saving.
bool autosave_if_due(VideoEditorApp& app, bool pointer_held);
// Asks for one more frame when a save is due, so a change is written at once
// rather than at the next input event.
void wake_for_save(VideoEditorApp& app, bool pointer_held);

}  // namespace app
