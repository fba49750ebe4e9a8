// The command section: the shown job's ffmpeg commands as they will run,
// edited by hand in place, reset to the automatic ones, copied on one line.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "app/state/change.hpp"
#include "app/state/video_editor_app.hpp"

namespace app::panels::command_editor {

enum class TabColour : std::uint8_t { Theme, Edited, Failed };

struct Tab {
    std::string name;
    TabColour colour = TabColour::Theme;
    std::optional<std::string> failure;  // hover text of a red tab
};

struct View {
    bool empty = true;  // no jobs
    std::size_t selected = 0;
    std::vector<Tab> tabs;  // two or more jobs only
    std::optional<std::string> batch;  // the reopened batch's name
    bool edited = false;
    std::optional<std::string> file_name;  // two or more jobs only
    std::vector<std::string> commands;     // the shown job's, edited by the draw
    std::optional<std::string> failure;    // the red line under the editors
    std::string copy_text;
    float min_height = 0;  // per editor
};

struct Select {
    std::size_t job;
};
struct Reset {};
struct Edit {
    std::size_t pass;
    std::string text;
};
// What the editors took of the central panel's height.
struct Measured {
    float growth = 0;
    float reserve_strip = 0;
    float reserve_preview = 0;
};
using Intent = std::variant<Select, Reset, Edit, Measured>;

// The failing check of a job as a sentence: its only failing verdict, or
// "pass N: …" for the first failing pass of a job with several commands.
std::optional<std::string> failure_text(const OutputJob& job);
TabColour tab_colour(const OutputJob& job, bool problems_stand);
// Each command on one line, the commands one per line.
std::string copy_text(const OutputJob& job);

// One pass's text area: as tall as its text (`wanted`) or its share of the
// spare height, whichever is more, and at most `max_h`.
float area_height(float wanted, float min_height, float max_h);

View view(const VideoEditorApp& app);
// A reset rebuilds the jobs (through the Change); an edit checks them at once.
Change apply(VideoEditorApp& app, const Intent& intent);

}  // namespace app::panels::command_editor

struct ImFont;

namespace app::panels::command_editor {

struct DrawContext {
    ImFont* heading = nullptr;
    ImFont* monospace = nullptr;
};

// After a reset nothing more is drawn in the frame.
std::vector<Intent> draw(View& view, const DrawContext& context);

}  // namespace app::panels::command_editor
