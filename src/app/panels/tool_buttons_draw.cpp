#include "app/panels/settings_rows_draw.hpp"
#include "app/panels/tool_buttons.hpp"
#include "imgui.h"

namespace app::panels::tool_buttons {

std::vector<Intent> draw(const View& v) {
    std::vector<Intent> out;
    ImGui::Separator();
    if (ImGui::Button("Audio track defaults…")) out.emplace_back(intent::ShowPresets{});
    settings_rows::tip("Rules deciding what settings each audio stream starts with, matched on the stream title", 0);
    ImGui::Separator();
    if (ImGui::Button(("FFmpeg paths… (" + v.tool_status + ")###ffmpeg_paths").c_str()))
        out.emplace_back(intent::ShowPaths{});
    ImGui::Dummy(ImVec2(0, 8));
    return out;
}

}  // namespace app::panels::tool_buttons
