// The frame's input as collected from SDL events: keys with their
// modifiers and repeats, wheel in points, drops grouped per frame.
#include "toolkit/input.hpp"

#include <SDL.h>

#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "toolkit/input_events.hpp"

namespace {

using toolkit::Input;
using toolkit::InputCollector;
using toolkit::Key;
using toolkit::KeyPress;
using toolkit::Modifiers;

// The fields stand in the order ctrl, shift, alt, as the Delete press below shows: right shift
// with left alt gives {false, true, true}.
constexpr Modifiers none{};
constexpr Modifiers ctrl{true, false, false};
constexpr Modifiers shift{false, true, false};

// The modifiers here travel inside the event. They are separate from the held modifiers that each
// test passes to add() as its second argument.
SDL_Event key_down(SDL_Keycode code, Uint16 mod = KMOD_NONE, bool repeat = false) {
    SDL_Event event{};
    event.type = SDL_KEYDOWN;
    event.key.keysym.sym = code;
    event.key.keysym.mod = mod;
    event.key.repeat = repeat ? 1 : 0;
    return event;
}

SDL_Event key_up(SDL_Keycode code) {
    SDL_Event event{};
    event.type = SDL_KEYUP;
    event.key.keysym.sym = code;
    return event;
}

// Sets both the precise and the whole-number fields, as SDL does. int(0.25f) is 0, so the touchpad
// case passes only when the precise fields are read.
SDL_Event wheel(float x, float y, bool flipped = false) {
    SDL_Event event{};
    event.type = SDL_MOUSEWHEEL;
    event.wheel.preciseX = x;
    event.wheel.preciseY = y;
    event.wheel.x = int(x);
    event.wheel.y = int(y);
    event.wheel.direction = flipped ? SDL_MOUSEWHEEL_FLIPPED : SDL_MOUSEWHEEL_NORMAL;
    return event;
}

// Begin, complete and nameless events carry a null file. A name has to be a heap copy from SDL's
// allocator, because a string literal could not be freed.
SDL_Event drop(Uint32 type, const char* file = nullptr) {
    SDL_Event event{};
    event.type = type;
    event.drop.file = file ? SDL_strdup(file) : nullptr;  // the collector frees it, as SDL's own
    return event;
}

// For key presses the modifiers come from the event: Delete is added with none held, yet is
// expected with shift and alt. The key release leaves no entry, the keypad's Enter counts as
// Enter, and a key without a name of its own becomes Other instead of being lost.
TEST(InputCollector, KeyPressesKeepOrderModifiersAndRepeats) {
    InputCollector collector;
    collector.add(key_down(SDLK_SPACE, KMOD_LCTRL), ctrl);
    collector.add(key_up(SDLK_SPACE), none);
    collector.add(key_down(SDLK_RIGHT), none);
    collector.add(key_down(SDLK_RIGHT, KMOD_NONE, true), none);
    collector.add(key_down(SDLK_DELETE, KMOD_RSHIFT | KMOD_LALT), none);
    collector.add(key_down(SDLK_e), none);
    collector.add(key_down(SDLK_KP_ENTER), none);
    collector.add(key_down(SDLK_CAPSLOCK), none);
    Input input = collector.take();
    const std::vector<KeyPress> want = {
        {Key::Space, ctrl, false},
        {Key::Right, none, false},
        {Key::Right, none, true},
        {Key::Delete, Modifiers{false, true, true}, false},
        {Key::E, none, false},
        {Key::Enter, none, false},
        {Key::Other, none, false},
    };
    EXPECT_EQ(input.keys, want);
    // Taken once: the next frame starts empty.
    EXPECT_TRUE(collector.take().keys.empty());
}

// consume() wants exactly the given modifiers, while pressed() looks at the key alone:
// ctrl+shift+Space is not consumed as ctrl+Space but still counts as Space pressed. Code that
// handles a ctrl combination must therefore consume it before it asks for the plain key.
TEST(Input, ConsumingACtrlCombinationLeavesThePlainKeyUnpressed) {
    struct Case {
        const char* name;
        std::vector<KeyPress> keys;
        bool consumed;      // consume(ctrl, Space)
        bool plain_after;   // pressed(Space) afterwards
        std::size_t left;   // presses left
    };
    // One consume() call takes out the first press and its repeats together, so nothing is left in
    // the repeated case. With both kinds in one frame only the plain press stays, and pressed() is
    // still true.
    const Case cases[] = {
        {"ctrl space only", {{Key::Space, ctrl, false}}, true, false, 0},
        {"ctrl space repeated", {{Key::Space, ctrl, false}, {Key::Space, ctrl, true}}, true, false, 0},
        {"plain space only", {{Key::Space, none, false}}, false, true, 1},
        {"both in one frame", {{Key::Space, ctrl, false}, {Key::Space, none, false}}, true, true, 1},
        {"ctrl shift space is another combination", {{Key::Space, Modifiers{true, true, false}, false}}, false, true, 1},
        {"ctrl left leaves space alone", {{Key::Left, ctrl, false}}, false, false, 1},
        {"nothing", {}, false, false, 0},
    };
    for (const auto& c : cases) {
        Input input;
        input.keys = c.keys;
        EXPECT_EQ(input.consume(ctrl, Key::Space), c.consumed) << c.name;
        EXPECT_EQ(input.pressed(Key::Space), c.plain_after) << c.name;
        EXPECT_EQ(input.keys.size(), c.left) << c.name;
        // The first call removed every match, so two handlers in one frame cannot both act on the
        // same combination.
        EXPECT_FALSE(input.consume(ctrl, Key::Space)) << c.name << ": consumed twice";
    }
}

// Wheel movement adds up over the frame in points. Horizontal movement changes sign, so a wheel x
// of 1 gives -notch. Shift moves the vertical amount to x with its sign kept, and ctrl turns it
// into a zoom factor and leaves the scroll at zero.
TEST(InputCollector, WheelTurnsIntoPointsShiftScrollsSidewaysCtrlZooms) {
    const float notch = toolkit::points_per_notch;
    struct Case {
        const char* name;
        std::vector<SDL_Event> events;
        Modifiers held;
        toolkit::Vec2 scroll;
        float zoom;
    };
    // The three summed notches give 1 + 1 - 0.5 = 1.5. Zoom is exp(points / zoom_points), so one
    // notch in and one out multiply back to 1. A NaN has to be dropped before the sum, as it would
    // turn the whole frame's scroll into NaN.
    const std::vector<Case> cases = {
        {"one notch up", {wheel(0, 1)}, none, {0, notch}, 1},
        {"notches add up", {wheel(0, 1), wheel(0, 1), wheel(0, -0.5f)}, none, {0, 1.5f * notch}, 1},
        {"touchpad fractions", {wheel(0, 0.25f)}, none, {0, 0.25f * notch}, 1},
        {"flipped direction", {wheel(0, 1, true)}, none, {0, -notch}, 1},
        {"sideways right is negative", {wheel(1, 0)}, none, {-notch, 0}, 1},
        {"shift turns up into left", {wheel(0, 1)}, shift, {notch, 0}, 1},
        {"shift keeps a sideways scroll", {wheel(-1, 0)}, shift, {notch, 0}, 1},
        {"ctrl zooms in", {wheel(0, 1)}, ctrl, {0, 0}, std::exp(notch / toolkit::zoom_points)},
        {"ctrl zoom multiplies", {wheel(0, 1), wheel(0, -1)}, ctrl, {0, 0}, 1},
        {"ctrl zooms out", {wheel(0, -2)}, ctrl, {0, 0}, std::exp(-2 * notch / toolkit::zoom_points)},
        {"not a number is dropped", {wheel(0, NAN), wheel(0, 1)}, none, {0, notch}, 1},
    };
    for (const auto& c : cases) {
        InputCollector collector;
        // SDL's wheel event holds no keyboard modifiers, so here the held ones decide between
        // scroll, sideways scroll and zoom.
        for (const auto& event : c.events) collector.add(event, c.held);
        Input input = collector.take();
        EXPECT_FLOAT_EQ(input.scroll.x, c.scroll.x) << c.name;
        EXPECT_FLOAT_EQ(input.scroll.y, c.scroll.y) << c.name;
        EXPECT_NEAR(input.zoom, c.zoom, 1e-6) << c.name;
        input.consume_scroll();
        // Consuming the scroll resets the zoom as well, to 1 and not 0, because it is a factor.
        EXPECT_EQ(input.scroll, (toolkit::Vec2{0, 0})) << c.name;
        EXPECT_EQ(input.zoom, 1.0f) << c.name;
    }
}

std::vector<std::string> names(const Input& input) {
    std::vector<std::string> out;
    for (const auto& path : input.dropped_files) out.push_back(path.string());
    return out;
}

// Files wait in the collector, across take() calls if need be, until SDL_DROPCOMPLETE arrives. The
// first clip is added before an empty take() and comes out later together with the second, in the
// order they were dropped.
TEST(InputCollector, DroppedFilesArriveWhenTheirDropIsComplete) {
    InputCollector collector;
    collector.add(drop(SDL_DROPBEGIN), none);
    collector.add(drop(SDL_DROPFILE, "/media/first clip.mp4"), none);
    // The frame comes before the drop is complete: nothing yet.
    EXPECT_TRUE(collector.take().dropped_files.empty());
    collector.add(drop(SDL_DROPFILE, "/media/été.mkv"), none);
    // Dropped text inside the group adds no path and does not disturb the files around it.
    collector.add(drop(SDL_DROPTEXT, "some text"), none);
    collector.add(drop(SDL_DROPCOMPLETE), none);
    EXPECT_EQ(names(collector.take()), (std::vector<std::string>{"/media/first clip.mp4", "/media/été.mkv"}));
    EXPECT_TRUE(collector.take().dropped_files.empty());

    // Two drops before one frame; a file sent without a drop around it.
    collector.add(drop(SDL_DROPBEGIN), none);
    collector.add(drop(SDL_DROPFILE, "/a"), none);
    collector.add(drop(SDL_DROPCOMPLETE), none);
    // This file comes after one drop has completed and before the next begins; it is still
    // delivered, in its place between /a and /c.
    collector.add(drop(SDL_DROPFILE, "/b"), none);
    collector.add(drop(SDL_DROPBEGIN), none);
    collector.add(drop(SDL_DROPFILE, "/c"), none);
    collector.add(drop(SDL_DROPCOMPLETE), none);
    // A null name must add no entry, not even an empty path.
    collector.add(drop(SDL_DROPFILE), none);  // no name at all
    EXPECT_EQ(names(collector.take()), (std::vector<std::string>{"/a", "/b", "/c"}));
}

}  // namespace
