// The editor of one track's audio settings: volume with its meter, levelling,
// noise reduction and the optional gate, limiter and clarity. Shared by the
// audio tracks section and the audio track defaults window. This header holds
// the texts, clamps and meter labels; track_controls_draw.cpp draws.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "engine/audio/settings.hpp"

#include "app/ui/colours.hpp"

namespace toolkit {
class Frame;
}

namespace app::panels {

using ui::Rgba;
using ui::green;
using ui::amber;
using ui::red;
using ui::grey;

// What the caller knows of the track's level.
struct MeterReading {
    struct Off {};      // no meter at all
    struct Unknown {};  // no level reading
    struct Live {
        float db;
    };
    struct Held {
        float db;
    };
    std::variant<Off, Unknown, Live, Held> value;
};

struct MeterLabel {
    std::string text;
    Rgba colour;
    std::string_view hover;
};

extern const std::string_view live_hover;
extern const std::string_view held_hover;

// None for Off.
std::optional<MeterLabel> meter_label(const MeterReading& reading);

// A widget's value as it may be stored: NaN and infinities (a typed "*1e999")
// are refused, anything else is clamped to lo..hi.
std::optional<float> accepted(float typed, float lo, float hi);
// The settings as the widgets left them, with every value that is no finite
// number (the widgets clamp, but a typed NaN or infinity gets through) put
// back as it was before.
TrackSettings finite_or(TrackSettings typed, const TrackSettings& before);
// Stores an accepted value; true when the field changed.
bool store(float& field, float typed, float lo, float hi);

inline constexpr float volume_min = 0.0f, volume_max = 4.0f;

std::string_view level_mode_closed_text(LevelMode mode);
struct LevelEntry {
    LevelMode mode;
    std::string_view text;
};
extern const LevelEntry level_entries[4];

// The file name of a model path, or the whole text when it has none or it
// is not UTF-8.
std::string model_display_name(std::string_view path);
bool has_model(const TrackSettings& settings, const std::vector<std::string>& models);
std::string denoise_closed_text(const TrackSettings& settings, const std::vector<std::string>& models);

// An optional row: a tick that sets the default or clears, then a slider.
struct OptionalRow {
    std::string_view label;
    std::string_view hover;
    float fallback;
    float lo, hi;
    std::string_view suffix;
    int decimals;
};
extern const OptionalRow gate_row, limit_row, clarity_row;

// Ticking gives the default (an earlier value is not remembered); true on a change.
bool set_ticked(std::optional<float>& value, bool ticked, float fallback);

extern const std::string_view volume_hover, level_hover, denoise_hover, mix_hover;

// Widgets for outside text (file names, stream titles, paths): the text is
// shown whole, "##" included, and never becomes part of an ImGui id.
// Drawing only, defined with the editor's drawing.
bool text_selectable(std::string_view text, bool selected, int id);
bool text_checkbox(std::string_view text, bool& ticked, int id);
bool text_button(std::string_view text, float width, int id);
// The closed text of a combo, shown whole.
bool text_combo(const char* id, std::string_view closed, float width);

// Draws the editor on a copy; true when a control changed it. Drawing only.
bool audio_settings_ui(toolkit::Frame& frame, std::string_view id_text, std::size_t id_index, TrackSettings& settings,
                       const std::vector<std::string>& models, const MeterReading& reading, bool show_filters);

}  // namespace app::panels
