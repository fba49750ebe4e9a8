/*
 * Answers what the installed FFmpeg can write from the listings of the tool check, and moves codec
 * choices that the chosen container refuses. The can_ functions treat a missing listing as a yes.
 * The snapping treats a missing or empty listing as no knowledge and then follows the container's
 * own order.
 */
#include "app/ops/capabilities.hpp"

#include <algorithm>
#include <optional>
#include <span>

#include "app/ops/problems.hpp"
#include "app/state/choices.hpp"
#include "engine/ffmpeg/files.hpp"

namespace app::ops {

namespace {

// The listing, when the check has one that holds anything.
const NameSet* known_encoders(const VideoEditorApp& app) {
    const auto& check = app.tools.tool_check;
    if (!check || !check->encoders || check->encoders->empty()) return nullptr;
    return &*check->encoders;
}

void snap(std::size_t& choice, const NameList& list, std::optional<std::span<const std::string_view>> allowed,
          const NameSet* listed) {
    // A container without a list of allowed codecs restricts nothing, so the choice stays.
    if (!allowed) return;
    const std::string_view current = list.name_at(choice);
    if (current == "copy" || std::find(allowed->begin(), allowed->end(), current) != allowed->end()) return;
    // front() needs at least one allowed codec, so a container's list must not be empty.
    std::string_view pick = allowed->front();
    if (listed) {
        // The order of `allowed` is the preference: if it holds A, B and C and the build lists B
        // and C, B is picked.
        auto it = std::find_if(allowed->begin(), allowed->end(), [&](std::string_view n) { return listed->contains(n); });
        if (it != allowed->end()) pick = *it;
    }
    choice = list.index_of(pick);
}

}  // namespace

bool can_encode(const VideoEditorApp& app, std::string_view encoder) {
    if (encoder == "copy") return true;
    const auto& check = app.tools.tool_check;
    if (!check || !check->encoders) return true;
    return check->encoders->contains(encoder);
}

bool can_write_container(const VideoEditorApp& app, std::string_view container) {
    const auto& check = app.tools.tool_check;
    const auto muxer = ffmpeg::muxer_for_container(container);
    if (!check || !muxer || !check->muxers) return true;
    return check->muxers->contains(*muxer);
}

void snap_codecs_to_container(VideoEditorApp& app) {
    const std::string_view container = CONTAINERS.name_at(app.encode.container);
    const NameSet* listed = known_encoders(app);
    snap(app.encode.video_codec, VIDEO_CODECS, allowed_video_codecs(container), listed);
    snap(app.encode.audio_codec, AUDIO_CODECS, allowed_audio_codecs(container), listed);
}

}  // namespace app::ops
