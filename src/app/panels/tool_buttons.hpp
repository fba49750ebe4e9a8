// The buttons at the foot of the left panel that open the audio track
// defaults and the FFmpeg paths windows, the latter with the tools' status.
#pragma once

#include <string>
#include <variant>
#include <vector>

#include "app/state/change.hpp"
#include "app/state/video_editor_app.hpp"
#include "app/ui/colours.hpp"

struct ImFont;

namespace app::panels::tool_buttons {

struct View {
    std::string tool_status;
    ui::Rgba status_colour = ui::caption_grey;  // by the check's level; grey while checking
};

namespace intent {
struct ShowPresets {};
struct ShowPaths {};
}  // namespace intent

using Intent = std::variant<intent::ShowPresets, intent::ShowPaths>;

View view(const VideoEditorApp& app);
Change apply(VideoEditorApp& app, const Intent& intent);
// `small`: the status label's font (none: the current one).
std::vector<Intent> draw(const View& view, ImFont* small);

}  // namespace app::panels::tool_buttons
