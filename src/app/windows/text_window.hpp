// The "Text" window: the selected text box's text, font, size, colour,
// alignment and style.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "app/state/change.hpp"
#include "app/state/video_editor_app.hpp"

namespace app::windows::text_window {

struct View {
    std::size_t index = 0;
    bool mp3 = false;
    bool other_box = false;  // a box other than last frame's: the field lets go of its typing
    std::string text;
    const Typeface* typeface = nullptr;
    std::string font_search;
    std::optional<std::string> font_error;
    bool focus_text = false;
    int size_px = 0;
    int min_px = 1;
    int max_px = 1;
    std::array<std::uint8_t, 3> rgb{255, 255, 255};
    ffmpeg::TextAlign align = ffmpeg::TextAlign::Centre;
    bool outline = true;
    bool background = false;
};

struct SetText {
    std::string text;
};
struct PickFont {
    std::filesystem::path path;
};
struct SetFontSearch {
    std::string text;
};
struct SetSize {
    int px;
};
struct SetColour {
    std::array<std::uint8_t, 3> rgb;
};
struct SetAlign {
    ffmpeg::TextAlign align;
};
struct SetOutline {
    bool on;
};
struct SetBackground {
    bool on;
};
struct FocusTaken {};
struct Delete {};
struct Close {};
using Intent = std::variant<SetText, PickFont, SetFontSearch, SetSize, SetColour, SetAlign, SetOutline, SetBackground,
                            FocusTaken, Delete, Close>;

// The source height the size is measured in: 1080 without a source, at
// least 2.
std::uint32_t frame_height(const VideoEditorApp& app);
// The size slider's ends in whole pixels: 1.5% and 40% of the height.
std::array<int, 2> size_bounds(std::uint32_t height);

// None when no valid box is selected.
std::optional<View> view(const VideoEditorApp& app);
// Applies one frame's intents for the box `index` (the selection they were
// drawn for). An index outside the list clears the selection.
// The field edits box `index` from this frame; a selection naming no box is dropped.
void field_edits(VideoEditorApp& app, std::size_t index);
// Deleting and closing come after the box's edits, whatever the order of the clicks.
std::vector<Intent> in_order(std::vector<Intent> intents);
// Edits box `index`; a box deleted by an earlier intent of the frame takes no more.
Change apply(VideoEditorApp& app, std::size_t index, const Intent& intent);

}  // namespace app::windows::text_window
