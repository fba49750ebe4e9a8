/*
 * Looks up a frame's key presses and takes input out once it is handled, so that later readers of
 * the same `Input` do not act on it.
 */
#include "toolkit/input.hpp"

#include <algorithm>

namespace toolkit {

bool Input::pressed(Key key) const {
    return std::any_of(keys.begin(), keys.end(), [&](const KeyPress& press) { return press.key == key; });
}

bool Input::consume(Modifiers modifiers, Key key) {
    auto removed = std::remove_if(keys.begin(), keys.end(), [&](const KeyPress& press) {
        return press.key == key && press.modifiers == modifiers;
    });
    const bool any = removed != keys.end();
    keys.erase(removed, keys.end());
    return any;
}

void Input::consume_scroll() {
    scroll = {};
    // Zoom is a factor, so 1 means none.
    zoom = 1.0f;
}

}  // namespace toolkit
