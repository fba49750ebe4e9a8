// The button that queues the settings, or, while a queued batch is open in
// the editor, the buttons that update it, add it as new or leave it.
#pragma once

#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "app/state/change.hpp"
#include "app/state/video_editor_app.hpp"

namespace app::panels::queue_buttons {

struct View {
    bool shown = false;  // with a file open
    bool can_queue = false;
    std::string blocker_text;
    struct Reopened {
        std::string batch;  // its name
        bool changed = false;
        std::optional<std::string> update_blocker;
    };
    std::optional<Reopened> reopened;
};

namespace intent {
struct AddToQueue {};
struct Reopen { ReopenAction action; };
}  // namespace intent

using Intent = std::variant<intent::AddToQueue, intent::Reopen>;

View view(const VideoEditorApp& app);
// The queue's operations rebuild the jobs and mark the settings themselves:
// an apply reports no change of its own.
Change apply(VideoEditorApp& app, const Intent& intent);
std::vector<Intent> draw(const View& view);

}  // namespace app::panels::queue_buttons
