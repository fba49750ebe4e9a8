// The input of one frame as the application reads it: key presses (with the
// system's auto-repeat), wheel scrolling in points, files dropped on the
// window, the pointer and whether a text field has the keyboard. The window
// collects it from its events; tests build one directly.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace toolkit {

enum class Key : std::uint8_t {
    Other,
    Space, Enter, Escape, Tab, Backspace, Delete, Insert,
    Left, Right, Up, Down, Home, End, PageUp, PageDown,
    A, B, C, D, E, F, G, H, I, J, K, L, M, N, O, P, Q, R, S, T, U, V, W, X, Y, Z,
    Num0, Num1, Num2, Num3, Num4, Num5, Num6, Num7, Num8, Num9,
    F1, F2, F3, F4, F5, F6, F7, F8, F9, F10, F11, F12,
};

struct Modifiers {
    bool ctrl = false;
    bool shift = false;
    bool alt = false;
    friend bool operator==(const Modifiers&, const Modifiers&) = default;
};

inline constexpr Modifiers no_modifiers{};
inline constexpr Modifiers ctrl{true, false, false};

struct KeyPress {
    Key key = Key::Other;
    Modifiers modifiers;
    bool repeat = false;  // sent by the system's auto-repeat
    friend bool operator==(const KeyPress&, const KeyPress&) = default;
};

struct Vec2 {
    float x = 0;
    float y = 0;
    friend bool operator==(const Vec2&, const Vec2&) = default;
};

// One wheel notch in points; a scroll of `zoom_points` with Ctrl held zooms
// by a factor of e (up zooms in).
inline constexpr float points_per_notch = 50.0f;
inline constexpr float zoom_points = 200.0f;

struct Input {
    // Presses in arrival order since the previous frame.
    std::vector<KeyPress> keys;
    // Wheel and touchpad scrolling in points; positive y is up, positive x
    // is to the left, Shift turns vertical into sideways. Zero while Ctrl
    // is held: then the scroll is `zoom` instead.
    Vec2 scroll;
    // Zoom gesture factor: 1 when none, above 1 zooms in.
    float zoom = 1.0f;
    // Every file of the drops completed since the previous frame, in order.
    std::vector<std::filesystem::path> dropped_files;
    // The name of a file being dragged over the window. SDL reports no
    // drag hover, so on Linux this stays empty.
    std::optional<std::string> hovered_file;
    // Pointer position in window points; none when it is outside the window.
    std::optional<Vec2> pointer;
    // Some pointer button is held (ImGui's view, so presses on the window).
    bool pointer_held = false;
    // A text field has the keyboard (ImGui's WantTextInput); shortcuts skip
    // the frame then.
    bool text_focus = false;

    // Whether a press of `key` arrived, whatever the modifiers; several
    // presses count once.
    bool pressed(Key key) const;
    // Takes out every press of `key` with exactly these modifiers; true
    // when there was one.
    bool consume(Modifiers modifiers, Key key);
    // Zeroes the scroll and the zoom, so that no enclosing area acts on them.
    void consume_scroll();
};

}  // namespace toolkit
