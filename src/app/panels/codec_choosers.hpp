// The container, video codec and audio codec choosers of the encode
// settings: their entries, which of them this FFmpeg build and machine can
// use, and what choosing one moves with it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "app/state/change.hpp"
#include "app/state/video_editor_app.hpp"

namespace toolkit {
class Frame;
}

namespace app::panels::codec_choosers {

enum class Family : std::uint8_t { Software, Nvenc, Qsv, Amf };
Family family_of(std::string_view encoder);

// One entry of a chooser's popup.
struct Row {
    std::string label;
    std::optional<std::string> note;  // hover text
    std::size_t index = 0;
    bool enabled = true;
    friend bool operator==(const Row&, const Row&) = default;
};

struct VideoRows {
    std::vector<Row> software;  // "copy" last
    std::vector<Row> hardware;
    bool still_checking = false;
};

// The video encoder popup's rows for the check (none yet: every software
// entry works, GPU ones are still being checked).
VideoRows video_codec_rows(const ToolCheck* check, std::size_t chosen);

// One reason per option; none when it can be chosen.
std::vector<std::optional<std::string>> container_reasons(const VideoEditorApp& app);
std::vector<std::optional<std::string>> audio_codec_reasons(const VideoEditorApp& app);
// Entry labels of a capability chooser: the name, or "{} — {}" with the reason.
std::string capability_label(std::string_view name, const std::optional<std::string>& reason);

struct View {
    std::size_t container = 0;
    std::vector<std::optional<std::string>> container_reasons;
    std::size_t video_codec = 0;
    VideoRows video_rows;
    std::size_t audio_codec = 0;
    std::vector<std::optional<std::string>> audio_reasons;
};

namespace intent {
struct Container { std::size_t index; };
struct VideoCodec { std::size_t index; };
struct AudioCodec { std::size_t index; };
}  // namespace intent

using Intent = std::variant<intent::Container, intent::VideoCodec, intent::AudioCodec>;

View view(const VideoEditorApp& app);
// Choosing a container or a video codec moves the codecs to ones it takes;
// re-choosing the chosen entry changes nothing.
Change apply(VideoEditorApp& app, const Intent& intent);

// Each chooser is drawn where its row goes; a pick is the intent.
std::optional<Intent> draw_container(const View& view);
std::optional<Intent> draw_video_codec(const View& view, toolkit::Frame& frame);
std::optional<Intent> draw_audio_codec(const View& view);

}  // namespace app::panels::codec_choosers
