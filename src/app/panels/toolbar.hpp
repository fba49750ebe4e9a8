// The toolbar: open a file, the output folder and name, the frame sizes
// button and the tool warning badge.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "app/state/video_editor_app.hpp"

namespace app::panels::toolbar_panel {

struct ToolProblem {
    media::CheckLevel level = media::CheckLevel::Usable;
    std::string headline;
    std::string details;
};

struct View {
    std::string output_dir;
    std::string output_name;
    std::string frame_sizes_label;
    std::string frame_sizes_tip;
    std::optional<ToolProblem> problem;
    std::optional<std::string> dialog_failure;  // why the last dialog could not be shown
};

namespace intent {
struct ChooseFile {};    // the entry shows the dialog, then opens the answer
struct ChooseFolder {};
struct OpenFile { std::filesystem::path path; };
struct SetOutputDir { std::string text; };
struct SetOutputName { std::string text; };
struct ShowFrameSizes {};
struct DialogFailed { std::string sentence; };
}  // namespace intent

using Intent = std::variant<intent::ChooseFile, intent::ChooseFolder, intent::OpenFile, intent::SetOutputDir,
                            intent::SetOutputName, intent::ShowFrameSizes, intent::DialogFailed>;

// What an intent changed, for the entry's single rebuild and save mark.
struct Effect {
    bool regenerate = false;
    bool dirty = false;
};

View view(const VideoEditorApp& app);
Effect apply(VideoEditorApp& app, const Intent& intent);

// "Frame sizes ({})…" with more than one ticked (not for mp3), else "Frame sizes…".
std::string frame_sizes_label(const VideoEditorApp& app);
std::string frame_sizes_tip(const VideoEditorApp& app);
// None without a check or when it found nothing wrong.
std::optional<ToolProblem> tool_problem(const VideoEditorApp& app);

// The file name field's width: what is left after the frame sizes button
// (and the badge), kept within 200 to 500.
float name_field_width(float available, float item_spacing, float button_padding, float caption_w,
                       std::optional<float> badge_w);

struct Rgb {
    std::uint8_t r = 0, g = 0, b = 0;
    friend bool operator==(const Rgb&, const Rgb&) = default;
};
Rgb badge_colour(media::CheckLevel level);

}  // namespace app::panels::toolbar_panel
