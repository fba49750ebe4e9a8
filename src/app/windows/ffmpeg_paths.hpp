// The FFmpeg paths window: the tool check's outcome, the two programs' path
// rows, the GPU grid, the denoise models and the data folder.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "app/panels/track_controls.hpp"
#include "app/state/change.hpp"
#include "app/state/video_editor_app.hpp"
#include "app/windows/gpu_grid.hpp"
#include "base/result.hpp"
#include "platform/dialog.hpp"
#include "platform/os_error.hpp"

namespace app::windows::ffmpeg_paths {

// At most n characters: longer text keeps its last n - 1 after "…".
std::string truncate_path(std::string_view text, std::size_t n);

// "ffmpeg.exe" on Windows, the bare name elsewhere.
std::string tool_label(std::string_view name);

struct PathButton {
    std::string text;
    std::string hover;
    std::optional<ui::Rgba> colour;  // none: the default
    bool operator==(const PathButton&) const = default;
};
// version: none before the first check result.
PathButton path_button(std::string_view name, std::string_view path, const ToolVersion* version);

struct StatusRow {
    std::string name;
    std::string text;
    ui::Rgba colour;
    bool monospace = false;
    std::string hover;  // the run error of a missing program
    bool operator==(const StatusRow&) const = default;
};
StatusRow status_row(std::string_view name, std::string_view path, const ToolVersion& version);

// The short verdict after the settings panel's "FFmpeg paths…" button.
struct ButtonStatus {
    std::string text;
    ui::Rgba colour;
    bool operator==(const ButtonStatus&) const = default;
};
ButtonStatus button_status(const std::optional<ToolCheck>& check);
extern const std::string_view paths_button_hover;

struct ModelRow {
    std::string shown;  // truncated to 38 characters
    std::string path;
};

struct View {
    bool checking = true;  // no check result yet
    std::vector<StatusRow> status;
    std::optional<std::string> headline;
    ui::Rgba headline_colour;
    std::vector<std::string> missing_lines;
    std::vector<gpu_grid::Cell> gpu;
    std::string ffmpeg_label, ffprobe_label;
    bool ffmpeg_set = false, ffprobe_set = false;
    PathButton ffmpeg_button, ffprobe_button;
    std::vector<ModelRow> models;
    std::string data_folder;
    std::optional<std::string> status_line;
};

enum class Tool : std::uint8_t { Ffmpeg, Ffprobe };

struct Recheck {};
struct SearchAutomatically {
    Tool tool;
};
struct ChooseTool {
    Tool tool;
};
struct RemoveModel {
    std::size_t index;  // of the start of the frame
};
struct AddModel {};
struct OpenFolder {};
struct Close {};
using Intent = std::variant<Recheck, SearchAutomatically, ChooseTool, RemoveModel, AddModel, OpenFolder, Close>;

// A file dialog to show.
struct FileRequest {
    std::string title;  // empty: the dialog's own
    std::vector<platform::FileFilter> filters;
};

// What the window reaches outside the state through; tests hand in fakes.
struct Services {
    std::function<platform::DialogAnswer(const FileRequest&)> choose_file;
    std::function<Status<platform::OsError>(const std::filesystem::path&)> open_folder;
    std::function<void(VideoEditorApp&)> start_tool_check;
    std::function<std::filesystem::path()> data_dir;
};
Services real_services();

FileRequest tool_request(Tool tool);
FileRequest model_request();

View view(const VideoEditorApp& app);
// Sets a tool path; for ffmpeg also hands it to the preview. Starts a check.
Change set_tool_path(VideoEditorApp& app, Tool tool, std::string path, const Services& services);
// Drops model `index` and renumbers the tracks and rules that use later ones.
Change remove_model(VideoEditorApp& app, std::size_t index);
// Lists a model; a listed path changes nothing.
Change add_model(VideoEditorApp& app, std::string path);

// One frame's intents with only the first removal: the rows after it moved.
std::vector<Intent> one_removal(std::vector<Intent> intents);
// A dialog that can't be shown leaves its sentence in the status line.
Change apply(VideoEditorApp& app, const Intent& intent, const Services& services);

std::vector<Intent> draw(const View& view, toolkit::Frame& frame);

}  // namespace app::windows::ffmpeg_paths
