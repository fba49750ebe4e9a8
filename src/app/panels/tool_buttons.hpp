// The buttons at the foot of the left panel that open the audio track
// defaults and the FFmpeg paths windows, the latter with the tools' status.
#pragma once

#include <string>
#include <variant>
#include <vector>

#include "app/state/change.hpp"
#include "app/state/video_editor_app.hpp"

namespace app::panels::tool_buttons {

struct View {
    std::string tool_status;
};

namespace intent {
struct ShowPresets {};
struct ShowPaths {};
}  // namespace intent

using Intent = std::variant<intent::ShowPresets, intent::ShowPaths>;

View view(const VideoEditorApp& app);
Change apply(VideoEditorApp& app, const Intent& intent);
std::vector<Intent> draw(const View& view);

}  // namespace app::panels::tool_buttons
