/*
 * Loads settings from a file and writes them back once the state is marked as changed.
 * read_settings answers its failures with an empty AppConfig, so the caller has a record to apply
 * either way. Saving runs from the state through config_of and write_app_config to an atomic file
 * write, and one shared test decides both whether to save and whether to ask for a frame.
 */
#include "app/settings/autosave.hpp"

#include <system_error>

#include "app/settings/config_mapping.hpp"
#include "base/text.hpp"
#include "engine/media/media.hpp"
#include "platform/atomic_write.hpp"
#include "platform/read_file.hpp"

namespace app {

namespace fs = std::filesystem;

namespace {

// Only the last extension is replaced, so callers repeat .json: config.json with ".json.tmp"
// becomes config.json.tmp in the same folder.
fs::path with_extension(fs::path path, const char* extension) { return path.replace_extension(extension); }

// A failed rename lands in ec and is dropped; the file then stays where it is and reading still
// returns.
void set_aside(const fs::path& path) {
    std::error_code ec;
    fs::rename(path, with_extension(path, ".json.unreadable"), ec);
}

}  // namespace

fs::path config_path() { return media::data_file("config.json"); }

AppConfig read_settings(const fs::path& path) {
    auto read = platform::read_whole_file(path, platform::max_settings_bytes);
    if (!read) {
        // A file far larger than settings ever are is no settings file.
        if (read.error().kind == platform::ReadFileError::Kind::TooLarge) set_aside(path);
        return {};
    }
    const std::string bytes(read->begin(), read->end());
    // Text that is not UTF-8 is set aside like text that does not parse.
    bool utf8 = text::decode_lossy(bytes) == bytes;
    if (utf8) {
        auto config = read_app_config(bytes);
        if (config) return std::move(config).value();
    }
    set_aside(path);
    return {};
}

void save_settings(const VideoEditorApp& app, const fs::path& path) {
    auto text = write_app_config(config_of(app));
    if (!text) return;  // a non-finite number; never written
    platform::write_file_atomically(path, with_extension(path, ".json.tmp"), text.value());
}

namespace {
bool save_is_due(const VideoEditorApp& app, bool pointer_held) {
    return app.config_dirty && !app.queue.reopened && !pointer_held;
}
}  // namespace

bool autosave_if_due(VideoEditorApp& app, bool pointer_held, const fs::path& path) {
    if (!save_is_due(app, pointer_held)) return false;
    save_settings(app, path);
    // Left set after a failed write, this would repeat the attempt on each later call.
    app.config_dirty = false;
    return true;
}

bool autosave_if_due(VideoEditorApp& app, bool pointer_held) {
    if (!save_is_due(app, pointer_held)) return false;
    return autosave_if_due(app, pointer_held, config_path());
}

void wake_for_save(VideoEditorApp& app, bool pointer_held) {
    if (save_is_due(app, pointer_held) && app.ctx) app.ctx->request_repaint();
}

}  // namespace app
