// The preview's right-click menu: edit or delete the text box under the
// click, or add a new box there.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "app/state/change.hpp"
#include "app/state/video_editor_app.hpp"

namespace toolkit {
class Frame;
}

namespace app::panels::preview_menu {

struct View {
    bool open = false;                 // false: the menu closes at once (no target)
    std::optional<std::size_t> text;   // the box under the click, when it still exists
    bool can_add = false;
    std::optional<std::string> add_refusal;  // hover text of a disabled "Add text here"
};

struct EditText {
    std::size_t index;
};
struct DeleteText {
    std::size_t index;
};
struct AddText {};
using Intent = std::variant<EditText, DeleteText, AddText>;

inline constexpr const char* mp3_refusal = "mp3 output has no picture to put text on";
inline constexpr const char* no_font_refusal = "No fonts were found in this system's font folders";

// The typeface for a new box: the remembered one, else `fallback` (the
// system's default font, which the caller finds).
const Typeface* new_box_typeface(const VideoEditorApp& app, const Typeface* fallback);
// The source's width over height; 16:9 without a usable source.
float picture_aspect(const VideoEditorApp& app);

View view(const VideoEditorApp& app, const Typeface* fallback);
Change apply(VideoEditorApp& app, const Intent& intent, const Typeface* fallback);

// Inside the preview's open context menu, once per frame.
void show(VideoEditorApp& app, toolkit::Frame& frame);

}  // namespace app::panels::preview_menu
