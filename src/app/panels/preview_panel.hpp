// The preview section: how tall the picture is, which picture stands in
// while the exact frame is decoded, and the transport row's texts and
// actions. No drawing here.
#pragma once

#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "app/state/change.hpp"
#include "app/state/video_editor_app.hpp"
#include "engine/ports/gui_context.hpp"

namespace app::panels::preview_panel {

struct Height {
    float base = 0;  // the picture's height before it grows into the room
    float h = 0;     // the height it takes
};
// For an available width and height, the decoded aspect (0: unknown), the
// room the layout offers and whether there are output jobs. With less room
// than the base height the picture shrinks to the room, though never below
// `picture_least_h` (nor its base, when that is less); a NaN room (no figure
// yet) gives the base height.
inline constexpr float picture_least_h = 120.0f;
Height picture_height(float width, float avail_h, float aspect, float room, bool has_jobs);

// A picture that may stand in for the exact frame, at its distance in
// seconds (penalised by 2 when only near).
struct Candidate {
    double distance = 0;
    ports::TextureHandle texture;
};
// The better of the scrub frame and the thumbnail; on a tie the scrub frame.
std::optional<Candidate> better(std::optional<Candidate> scrub, std::optional<Candidate> thumb);

// What the picture row shows.
struct PictureChoice {
    ports::TextureHandle texture;  // null: the placeholder
};
// The stand-in for the scrub target, if any, and whether it beats the player's own picture.
PictureChoice choose_picture(VideoEditorApp& app);

struct View {
    bool has_media = false;
    float aspect = 16.0f / 9.0f;  // the decoded picture's width over height
    float room = 0;               // what the layout offers the picture
    bool has_jobs = false;
    bool playing = false;
    bool pending = false;
    std::string play_label;   // "⏸ Pause" / "⏵ Play"
    std::string time_text;    // "position  /  duration"
    std::string placeholder;  // the text over an empty picture
    // Shown on the transport row when the last start found no audio
    // device; the detail is its hover.
    std::optional<std::string> sound_note;
    std::string sound_detail;
};
View view(const VideoEditorApp& app);

struct TogglePlay {};
struct Stop {};
struct SetIn {};
struct SetOut {};
// Feedback: the heights the picture row was laid out with, for the next frame.
struct Measured {
    float base_h = 0;
    float row_h = 0;
};
using Intent = std::variant<TogglePlay, Stop, SetIn, SetOut, Measured>;

Change apply(VideoEditorApp& app, const Intent& intent);

}  // namespace app::panels::preview_panel
