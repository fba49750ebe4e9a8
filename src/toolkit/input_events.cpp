/*
 * Translates SDL's key codes and modifier bits and gathers events into the `Input` of one frame.
 * Between two calls of `take`, `add` appends keys, sums scrolling and multiplies zoom factors.
 * Files of an open drop wait in a list of their own and join the frame when SDL reports the drop
 * complete.
 */
#include "toolkit/input_events.hpp"

#include <cmath>
#include <utility>

#include "platform/path.hpp"

namespace toolkit {

Key key_of(SDL_Keycode code) {
    // Relies on the letters, digits and function keys being consecutive in both enumerations:
    // `SDLK_c` is 2 past `SDLK_a` and gives `Key::C`.
    if (code >= SDLK_a && code <= SDLK_z) return Key(int(Key::A) + (code - SDLK_a));
    if (code >= SDLK_0 && code <= SDLK_9) return Key(int(Key::Num0) + (code - SDLK_0));
    if (code >= SDLK_F1 && code <= SDLK_F12) return Key(int(Key::F1) + (code - SDLK_F1));
    switch (code) {
        case SDLK_SPACE: return Key::Space;
        case SDLK_RETURN:
        case SDLK_KP_ENTER: return Key::Enter;
        case SDLK_ESCAPE: return Key::Escape;
        case SDLK_TAB: return Key::Tab;
        case SDLK_BACKSPACE: return Key::Backspace;
        case SDLK_DELETE: return Key::Delete;
        case SDLK_INSERT: return Key::Insert;
        case SDLK_LEFT: return Key::Left;
        case SDLK_RIGHT: return Key::Right;
        case SDLK_UP: return Key::Up;
        case SDLK_DOWN: return Key::Down;
        case SDLK_HOME: return Key::Home;
        case SDLK_END: return Key::End;
        case SDLK_PAGEUP: return Key::PageUp;
        case SDLK_PAGEDOWN: return Key::PageDown;
        default: return Key::Other;
    }
}

Modifiers modifiers_of(Uint16 mod) {
    return Modifiers{(mod & KMOD_CTRL) != 0, (mod & KMOD_SHIFT) != 0, (mod & KMOD_ALT) != 0};
}

void InputCollector::add(const SDL_Event& event, Modifiers held) {
    switch (event.type) {
        case SDL_KEYDOWN:
            next_.keys.push_back(
                KeyPress{key_of(event.key.keysym.sym), modifiers_of(event.key.keysym.mod), event.key.repeat != 0});
            break;
        case SDL_MOUSEWHEEL: {
            const float flip = event.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -1.0f : 1.0f;
            // SDL's x grows to the right; ours grows when scrolling left.
            float x = -event.wheel.preciseX * flip * points_per_notch;
            float y = event.wheel.preciseY * flip * points_per_notch;
            // One infinite or NaN value would spoil the sums for the whole frame.
            if (!std::isfinite(x) || !std::isfinite(y)) break;
            if (held.ctrl) {
                // One notch is 50 points, a factor of e^0.25 or about 1.28; two notches multiply
                // to e^0.5, however the events are split.
                next_.zoom *= std::exp(y / zoom_points);
                break;
            }
            // A notch up becomes x = 50, y = 0. An event that already scrolls sideways is left as
            // it is.
            if (held.shift && x == 0) std::swap(x, y);
            next_.scroll.x += x;
            next_.scroll.y += y;
            break;
        }
        case SDL_DROPBEGIN:
            in_drop_ = true;
            break;
        case SDL_DROPFILE:
            if (event.drop.file) {
                auto path = platform::path_from_utf8(event.drop.file);
                (in_drop_ ? dropping_ : next_.dropped_files).push_back(std::move(path));
            }
            break;
        case SDL_DROPCOMPLETE:
            for (auto& path : dropping_) next_.dropped_files.push_back(std::move(path));
            dropping_.clear();
            in_drop_ = false;
            break;
        default:
            break;
    }
    // SDL leaves freeing the string to the receiver. This comes after the switch, when the path
    // has been made from it; dropped text is freed unused.
    if ((event.type == SDL_DROPFILE || event.type == SDL_DROPTEXT) && event.drop.file) SDL_free(event.drop.file);
}

Input InputCollector::take() {
    Input taken = std::move(next_);
    // Moving leaves plain numbers such as the zoom in place, so they would carry over into the
    // next frame.
    next_ = Input{};
    return taken;
}

}  // namespace toolkit
