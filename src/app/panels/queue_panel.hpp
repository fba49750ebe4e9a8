// The queue section: its header, the rows with their actions, the row of a
// batch open in the editor, and the run's ffmpeg output.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "app/state/change.hpp"
#include "app/state/video_editor_app.hpp"

namespace app::panels::queue_panel {

using Clock = std::chrono::steady_clock;
inline constexpr auto copied_mark_time = std::chrono::seconds(2);

enum class CopyControl : std::uint8_t { None, Ready, Copying, Copied };

struct Row {
    std::size_t position = 0;  // 0-based
    QueueStatus status = QueueStatus::Waiting;
    std::string name;
    std::string message;
    float progress = 0;
    std::uint64_t batch = 0;
    bool selected = false;        // its batch is open in the editor
    bool reopened_after = false;  // the reopened batch's row follows it
    CopyControl copy = CopyControl::None;
    std::string copy_path;  // the written file, as UTF-8
};

struct View {
    bool running = false;
    std::string run_state;  // with a run: "Stopping…", "Running 2/5", "Starting…"
    bool can_stop = false;
    bool can_run_all = false;
    bool can_clear = false;
    std::optional<std::string> notice;
    std::vector<Row> rows;
    bool changed = false;                  // the reopened batch differs from the editor
    std::optional<std::string> blocker;   // why Update is disabled
    std::span<const std::string> log;     // valid while the state is unchanged
    std::optional<Clock::time_point> mark_ends;  // a copied mark to take down then
};

struct Stop {};
struct RunAll {};
struct ClearAll {};
struct Remove {
    std::size_t position;
};
struct RunOne {
    std::size_t position;
};
struct CopyFile {
    std::string path;
};
struct Reopen {
    std::uint64_t batch;
};
struct RowAction {
    ReopenAction action;
};
// The order they are carried out in, whatever the order of the clicks.
using Intent = std::variant<Stop, RunAll, ClearAll, Remove, RunOne, CopyFile, Reopen, RowAction>;

// Takes a finished copy's outcome: a failure goes to the notice and drops
// the copy; a success is stamped with the first frame that sees it.
void settle_clipboard(VideoEditorApp& app, Clock::time_point now);

View view(const VideoEditorApp& app, Clock::time_point now);

// What the run-state label of the header reads.
std::string run_state_text(const VideoEditorApp& app);

// The intents in the order they are carried out, whatever the order of the clicks.
std::vector<Intent> in_order(std::vector<Intent> intents);
Change apply(VideoEditorApp& app, const Intent& intent);
// Leaves reopen mode when the reopened batch has no item left: after the
// frame's intents, as removing its last item may be one of them.
void leave_emptied_batch(VideoEditorApp& app);

}  // namespace app::panels::queue_panel

struct ImFont;
namespace ports {
class Context;
}

namespace app::panels::queue_panel {

struct DrawContext {
    ImFont* heading = nullptr;         // none: the current font
    ports::Context* repaint = nullptr;  // for a list that changed height
    ImFont* small = nullptr;            // the progress text; none: the current font
};

// Draws the section from the view alone; the clicks come back as intents.
std::vector<Intent> draw(const View& view, const DrawContext& context);

}  // namespace app::panels::queue_panel
