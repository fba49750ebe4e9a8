// What applying an intent touched. Every panel and window reports its edits
// with it, and one place acts on the sum (app/ops/edit.hpp): the output jobs
// are rebuilt once, the settings are marked for saving once.
#pragma once

namespace app {

struct Change {
    bool outputs = false;   // something the output jobs are built from
    bool settings = false;  // a saved setting
    bool preview = false;   // what the picture or the timeline shows
    bool dragging = false;  // a drag is still running: its edit settles on release

    Change& operator|=(const Change& other) {
        outputs |= other.outputs;
        settings |= other.settings;
        preview |= other.preview;
        dragging |= other.dragging;
        return *this;
    }
    friend Change operator|(Change a, const Change& b) { return a |= b; }
    friend bool operator==(const Change&, const Change&) = default;

    bool any() const { return outputs || settings || preview || dragging; }
};

// The usual answers, to read as words at the apply's return.
namespace changed {
inline constexpr Change nothing{};
inline constexpr Change outputs{.outputs = true};
inline constexpr Change settings{.settings = true};
inline constexpr Change saved_outputs{.outputs = true, .settings = true};  // a saved choice the jobs read
inline constexpr Change preview{.preview = true};
inline constexpr Change drag{.preview = true, .dragging = true};
}  // namespace changed

// Stores a saved choice the output jobs read; the same value changes nothing.
template <class T>
Change store_choice(T& field, const T& value) {
    if (field == value) return changed::nothing;
    field = value;
    return changed::saved_outputs;
}

}  // namespace app
