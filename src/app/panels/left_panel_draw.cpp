// The left panel places its sections in one scrolling child, top to bottom:
// the file's facts, the encode settings, the audio tracks, the size estimate,
// the queue buttons and the tool buttons. Each section's intents are applied
// before the sections below it look at the state.
#include <cmath>

#include "app/ops/edit.hpp"
#include "app/panels/audio_tracks.hpp"
#include "app/panels/encode_settings.hpp"
#include "app/panels/media_info.hpp"
#include "app/panels/queue_buttons.hpp"
#include "app/panels/sections.hpp"
#include "app/panels/size_estimate.hpp"
#include "app/panels/tool_buttons.hpp"
#include "imgui.h"
#include "imgui_internal.h"

namespace app::panels {

void left_panel(VideoEditorApp& app, toolkit::Frame& frame) {
    ImGui::BeginChild("##left_scroll", ImVec2(0, 0), false, ImGuiWindowFlags_HorizontalScrollbar);
    const float available = ImGui::GetContentRegionAvail().x;
    const float left = ImGui::GetCursorScreenPos().x;

    // The facts and the settings are drawn from the same start-of-frame state.
    const media_info::View info = media_info::view(app);
    std::vector<media_info::Intent> info_intents = media_info::draw(info, frame);
    std::vector<encode_settings::Intent> settings_intents;
    if (info.has_media) settings_intents = encode_settings::draw(encode_settings::view(app), frame);
    ops::apply_intents(app, info_intents, media_info::apply);
    ops::apply_intents(app, settings_intents, encode_settings::apply);

    if (app.session.media && app.audio.audio_streams.size() >= 2)
        ops::apply_intents(app, audio_tracks::draw(audio_tracks::view(app), frame), audio_tracks::apply);
    size_estimate::draw(size_estimate::view(app), frame);
    ops::apply_intents(app, queue_buttons::draw(queue_buttons::view(app)), queue_buttons::apply);
    ops::apply_intents(app, tool_buttons::draw(tool_buttons::view(app), frame.font(toolkit::TextStyle::Small)), tool_buttons::apply);

    const float used = ImGui::GetCurrentWindow()->DC.CursorMaxPos.x - left;
    app.layout.left_overflow = std::fmax(used - available, 0.0f);
    ImGui::EndChild();
}

}  // namespace app::panels
