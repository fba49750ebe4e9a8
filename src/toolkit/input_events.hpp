// Turns SDL events into the input of the next frame. Internal to the toolkit.
#pragma once

#include <SDL.h>

#include "toolkit/input.hpp"

namespace toolkit {

Key key_of(SDL_Keycode code);
Modifiers modifiers_of(Uint16 mod);

class InputCollector {
public:
    // Takes what the frame's input needs from one event. `held` is the
    // modifier state when the event was read. Frees the names of dropped
    // files.
    void add(const SDL_Event& event, Modifiers held);
    // The collected keys, scroll and completed drops; a drop still in
    // progress stays for a later frame.
    Input take();

private:
    Input next_;
    std::vector<std::filesystem::path> dropping_;
    bool in_drop_ = false;
};

}  // namespace toolkit
