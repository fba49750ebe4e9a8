// The About window: the version, how FFmpeg relates to the program with the
// licence of the FFmpeg found here, the fonts, and the built-in notices.
#pragma once

#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "app/panels/track_controls.hpp"
#include "app/state/change.hpp"
#include "app/state/video_editor_app.hpp"
#include "app/windows/notices.hpp"

namespace app::windows::about {

inline constexpr std::string_view ffmpeg_legal_url = "https://ffmpeg.org/legal.html";

struct Sentence {
    std::string text;
    std::optional<ui::Rgba> colour;  // none: the default
    bool operator==(const Sentence&) const = default;
};
// The licence of the FFmpeg build found here, as one sentence.
Sentence build_licence(const std::optional<ToolCheck>& check);

struct Section {
    bool heading = false;  // a kind heading comes before it
    licenses::Kind kind;
    const licenses::Component* component;
    std::string title;
};

struct View {
    Sentence licence;
    std::vector<std::pair<std::string, std::size_t>> summary;
    std::size_t parts = 0;
    std::string filter;
    std::vector<Section> sections;  // empty: "Nothing matches."
    const licenses::Notices* notices = nullptr;
};

View view(const VideoEditorApp& app, const licenses::Notices& notices);

struct SetFilter {
    std::string text;
};
struct OpenLink {};
struct Close {};
using Intent = std::variant<SetFilter, OpenLink, Close>;

Change apply(VideoEditorApp& app, const Intent& intent);

std::vector<Intent> draw(const View& view, toolkit::Frame& frame);

}  // namespace app::windows::about
