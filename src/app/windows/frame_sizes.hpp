// The "Output frame sizes" window: the list of output frame sizes, what each
// crops from the source, and the black-bar note.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "app/state/change.hpp"
#include "app/state/video_editor_app.hpp"
#include "engine/framing/framing.hpp"

namespace app::windows::frame_sizes {

using Rgb = std::array<std::uint8_t, 3>;

struct Note {
    std::string text;
    Rgb colour;
    bool operator==(const Note&) const = default;
};

struct SizeRow {
    framing::FrameVariant variant;
    bool tick_locked = false;  // the only ticked size, shaped like the source
    std::optional<framing::PixelSize> shown_size;  // none: follows the source
    std::optional<std::string> summary;            // with a file open
    bool upscaled = false;
    std::vector<std::optional<std::uint32_t>> height_choices;
};

struct View {
    std::optional<framing::PixelSize> source;  // with a file open
    bool mp3 = false;
    std::vector<std::string> problems;
    std::optional<Note> bars_note;  // with a file open
    std::vector<SizeRow> rows;
    bool none_ticked = false;
};

struct SetEnabled {
    std::size_t i;
    bool on;
};
struct SetName {
    std::size_t i;
    std::string text;
};
struct SetTag {
    std::size_t i;
    std::string text;
};
struct SetAspect {
    std::size_t i;
    framing::AspectRatio aspect;
};
struct SetHeight {
    std::size_t i;
    std::optional<std::uint32_t> height;
};
struct SetTrimBars {
    std::size_t i;
    bool on;
};
struct SetSize {
    std::size_t i;
    std::uint32_t w, h;
};
struct SetZoom {
    std::size_t i;
    float zoom;
};
struct Centre {
    std::size_t i;
};
struct Remove {
    std::size_t i;
};
struct Add {};
struct Restore {};
struct SwitchToMp4 {};
struct Close {};
using Intent = std::variant<SetEnabled, SetName, SetTag, SetAspect, SetHeight, SetTrimBars, SetSize, SetZoom, Centre,
                            Remove, Add, Restore, SwitchToMp4, Close>;

inline constexpr Rgb size_colours[5] = {{90, 200, 250}, {255, 170, 60}, {120, 230, 140}, {230, 130, 230}, {250, 110, 110}};

// One axis of the black bars, e.g. "140 px top and bottom"; none without bars.
std::optional<std::string> bars_text(std::uint32_t a, std::uint32_t b, std::string_view first, std::string_view second);
// The black-bar note for the open file; none without one.
std::optional<Note> bars_note(const VideoEditorApp& app);
// "Crop size", then 2160, 1440, 1080, 720 and 480 px, with a current height
// that is none of these at its place.
std::vector<std::optional<std::uint32_t>> height_choices(std::optional<std::uint32_t> current);
// The size a row shows without a file: its own height and aspect, even.
std::optional<framing::PixelSize> size_without_source(const framing::FrameVariant& variant);
// The tag of an added size: "size{n}" from the list's length + 1 up, free
// among the tags (trimmed, ASCII case ignored).
std::string next_size_tag(const std::vector<framing::FrameVariant>& variants);
// "crop 1920×800 at 0,140  →  1920×800", with "  (upscaled)" when it scales up.
std::string crop_summary(const framing::PixelRect& crop, const framing::PixelSize& out, bool upscaled);

View view(const VideoEditorApp& app);
// Row edits first, in the rows of the start of the frame; then one switch to
// mp4, one added size, the last removal, one restore and the closing.
std::vector<Intent> in_order(std::vector<Intent> intents);
Change apply(VideoEditorApp& app, const Intent& intent);

}  // namespace app::windows::frame_sizes
