// The editor's keyboard shortcuts: which keys of this frame act, and what
// each one does to the state.
#pragma once

#include <optional>
#include <variant>
#include <vector>

#include "app/state/change.hpp"
#include "app/state/video_editor_app.hpp"
#include "engine/media/frame_index.hpp"

namespace app::shell {

// The keys of one frame as the shortcuts read them. The Ctrl combinations
// are taken out of the input before the plain keys are looked at, so
// Ctrl+Left never counts as Left as well.
struct ShortcutKeys {
    bool text_focus = false;  // a field is being edited: no shortcut acts
    bool del = false;
    bool escape = false;
    bool ctrl_space = false;
    bool ctrl_left = false;
    bool ctrl_right = false;
    bool space = false;
    bool left = false;
    bool right = false;
};

namespace shortcut {
struct DeleteText { std::size_t index = 0; friend bool operator==(const DeleteText&, const DeleteText&) = default; };
struct Deselect { friend bool operator==(const Deselect&, const Deselect&) = default; };
struct StopAtIn { friend bool operator==(const StopAtIn&, const StopAtIn&) = default; };
struct InHere { friend bool operator==(const InHere&, const InHere&) = default; };
struct OutHere { friend bool operator==(const OutHere&, const OutHere&) = default; };
struct TogglePlay { friend bool operator==(const TogglePlay&, const TogglePlay&) = default; };
struct Step {
    bool back = false;  // Left was pressed (with Right too, it wins)
    friend bool operator==(const Step&, const Step&) = default;
};
}  // namespace shortcut

using ShortcutIntent = std::variant<shortcut::DeleteText, shortcut::Deselect, shortcut::StopAtIn, shortcut::InHere,
                                    shortcut::OutHere, shortcut::TogglePlay, shortcut::Step>;

// The actions of this frame's keys, in the order they are applied.
std::vector<ShortcutIntent> shortcut_intents(const ShortcutKeys& keys, bool file_open,
                                             std::optional<std::size_t> selected_text);

Change apply(VideoEditorApp& app, const ShortcutIntent& intent);

// The time a step by frames lands on: one frame back or on from the
// playhead, never before 0 nor after the last frame's start.
double step_target(double position, double duration, double fps, double start, bool back);

// The same step over the source's own frame times, for a source whose
// frames are not on one grid: the next (previous) frame after the one shown
// at the playhead, never before 0 nor after the last frame. None when no
// times are known.
std::optional<double> source_step_target(const media::FrameTimes& times, double position, bool back);

}  // namespace app::shell
