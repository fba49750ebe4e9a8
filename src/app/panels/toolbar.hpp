// The toolbar: open a file, the output folder and name, the frame sizes
// button and the tool warning badge.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "app/state/change.hpp"
#include "app/state/video_editor_app.hpp"
#include "app/ui/colours.hpp"
#include "platform/dialog.hpp"

namespace app::panels::toolbar {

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

View view(const VideoEditorApp& app);
Change apply(VideoEditorApp& app, const Intent& intent);

// A dialog's answer in place of the click that asked: the chosen file or
// folder, the sentence of a dialog that couldn't be shown; none when cancelled.
std::optional<Intent> answer(const platform::DialogAnswer& answer, bool folder);

// "Frame sizes ({})…" with more than one ticked (not for mp3), else "Frame sizes…".
std::string frame_sizes_label(const VideoEditorApp& app);
std::string frame_sizes_tip(const VideoEditorApp& app);
// None without a check or when it found nothing wrong.
std::optional<ToolProblem> tool_problem(const VideoEditorApp& app);

// The file name field's width: what is left after the frame sizes button
// (and the badge), kept within 200 to 500.
float name_field_width(float available, float item_spacing, float button_padding, float caption_w,
                       std::optional<float> badge_w);

ui::Rgba badge_colour(media::CheckLevel level);

}  // namespace app::panels::toolbar
