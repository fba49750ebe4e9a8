// The real window under a private Xvfb server: repaint requests from
// workers wake the idle loop, textures from worker frames are drawn.
#include "toolkit/window.hpp"

#include <SDL.h>
#include <SDL_opengl.h>

#include <atomic>
#include <cmath>
#include <mutex>
#include <thread>

#include <gtest/gtest.h>

#include "base/channel.hpp"
#include "engine/preview/frame_numbers.hpp"
#include "imgui.h"
#include "imgui_internal.h"
#include "platform/process.hpp"
#include "engine/ports/repaint.hpp"
#include "test_support.hpp"
#include "engine/preview/grab.hpp"
#include "toolkit/texture_fit.hpp"
#include "xvfb.hpp"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Every window of this test program opens on a private display.
class PrivateDisplay : public ::testing::Environment {
public:
    // GoogleTest calls this once before the first test. A fatal failure here keeps it from running
    // the tests at all.
    void SetUp() override { ASSERT_TRUE(testing_support::use_private_display("640x480x24")) << "no Xvfb"; }
};

// Registration happens during static initialisation, ahead of the test run. GoogleTest takes
// ownership of the environment, so nothing here deletes it; the variable exists just to make the
// call.
[[maybe_unused]] auto* const xvfb = ::testing::AddGlobalTestEnvironment(new PrivateDisplay);

// Opens a window of 320 by 180, the size the pixel positions in the tests below are based on. A
// failure is recorded with its message and null comes back, so a caller has to assert on the
// pointer before using it.
std::unique_ptr<toolkit::Window> open_window() {
    toolkit::WindowOptions options;
    options.title = "toolkit test";
    options.width = 320;
    options.height = 180;
    auto window = toolkit::Window::open(options);
    if (!window) ADD_FAILURE() << window.error();
    return window ? std::move(window.value()) : nullptr;
}

// The frames a loop has rendered, for a worker that watches it.
class FrameLog {
public:
    // Called from the loop's thread while a worker reads the log, which is why the methods that
    // touch times_ take the mutex.
    void frame() {
        std::lock_guard lock(mutex_);
        times_.push_back(Clock::now());
    }
    std::size_t count() {
        std::lock_guard lock(mutex_);
        return times_.size();
    }
    // The index counts from zero, and a frame that has not been rendered yet gives nullopt, which
    // wait_beyond polls on.
    std::optional<Clock::time_point> time_of(std::size_t index) {
        std::lock_guard lock(mutex_);
        if (index >= times_.size()) return std::nullopt;
        return times_[index];
    }
    // Until no frame came for a while: the loop sleeps.
    bool wait_idle() {
        auto guard = Clock::now() + 20s;
        std::size_t seen = count();
        // The quiet period starts at the call, so even a loop that is already asleep takes a
        // little over 300 ms to be called idle. A new frame starts the period again, and a loop
        // that never rests gives false after 20 seconds.
        auto quiet_since = Clock::now();
        while (Clock::now() < guard) {
            std::this_thread::sleep_for(10ms);
            std::size_t now = count();
            if (now != seen) {
                seen = now;
                quiet_since = Clock::now();
            } else if (Clock::now() - quiet_since > 300ms) {
                return true;
            }
        }
        return false;
    }
    // The time of the first frame after `count` frames, within a hang guard.
    std::optional<Clock::time_point> wait_beyond(std::size_t frames, std::chrono::seconds guard = 10s) {
        auto until = Clock::now() + guard;
        while (Clock::now() < until) {
            // Frames already counted sit at indices 0 to frames - 1, so with 5 frames seen, index
            // 5 is the next one. The time returned was taken when the frame was logged, so polling
            // does not add to it.
            if (auto t = time_of(frames)) return t;
            std::this_thread::sleep_for(1ms);
        }
        return std::nullopt;
    }

private:
    std::mutex mutex_;
    std::vector<Clock::time_point> times_;
};

// Runs the loop on this thread while `script` runs on a worker; the loop
// ends when the script is done (or the script closes the window on failure).
// `each_frame` runs inside every frame, after the frame is logged.
void run_with_worker(toolkit::Window& window, FrameLog& log, const std::function<void()>& script,
                     const std::function<void()>& each_frame = {}) {
    std::atomic<bool> done{false};
    auto context = window.context();
    std::thread worker([&] {
        // A failed ASSERT in the script returns from the script alone. The lines below still run,
        // so the loop ends and the test cannot hang on it.
        script();
        // Set before the repaint request, so that the frame the request brings about already sees
        // it and returns false.
        done = true;
        context->request_repaint();
        SDL_Event quit{};
        quit.type = SDL_QUIT;
        SDL_PushEvent(&quit);  // in case repaints are broken
    });
    window.run([&](toolkit::Frame&) {
        // Logged ahead of each_frame, so a count taken inside each_frame includes the current
        // frame.
        log.frame();
        if (each_frame) each_frame();
        return !done.load();
    });
    // The thread uses locals by reference, so it must finish before they go. The join also makes
    // the script's plain variables safe to read in the caller afterwards.
    worker.join();
}

// Tries the free function and the context's own method one after the other, each from an idle
// loop, so that one working path cannot hide a broken one.
TEST(Window, WorkerRequestsWakeTheIdleLoop) {
    auto window = open_window();
    ASSERT_TRUE(window);
    auto context = window->context();
    FrameLog log;
    bool woke_by_wake = false, woke_by_repaint = false;
    run_with_worker(*window, log, [&] {
        ASSERT_TRUE(log.wait_idle());
        // The count is taken once the loop is at rest, so a frame beyond it is put down to the
        // wake and not to leftover drawing.
        std::size_t before = log.count();
        repaint::wake(*context);
        woke_by_wake = log.wait_beyond(before).has_value();

        ASSERT_TRUE(log.wait_idle());
        before = log.count();
        context->request_repaint();
        woke_by_repaint = log.wait_beyond(before).has_value();
    });
    EXPECT_TRUE(woke_by_wake);
    EXPECT_TRUE(woke_by_repaint);
}

TEST(Window, DelayedRequestWakesTheLoopOnTime) {
    auto window = open_window();
    ASSERT_TRUE(window);
    auto context = window->context();
    FrameLog log;
    std::optional<Clock::duration> after_delay, after_shorter;
    run_with_worker(*window, log, [&] {
        ASSERT_TRUE(log.wait_idle());
        std::size_t before = log.count();
        // Taken before the request, so the measured time includes the full delay and cannot come
        // out shorter than it when the loop is on time.
        auto asked = Clock::now();
        context->request_repaint_after(400ms);
        if (auto t = log.wait_beyond(before)) after_delay = *t - asked;

        // A sooner request while the loop sleeps towards a later deadline.
        ASSERT_TRUE(log.wait_idle());
        before = log.count();
        asked = Clock::now();
        context->request_repaint_after(6s);
        // Gives the loop time to go to sleep towards the 6 s deadline, so that the shorter request
        // has to cut a running wait short.
        std::this_thread::sleep_for(20ms);
        repaint::wake_in(*context, 200ms);
        if (auto t = log.wait_beyond(before)) after_shorter = *t - asked;
    });
    ASSERT_TRUE(after_delay);
    EXPECT_GE(*after_delay, 400ms);
    EXPECT_LT(*after_delay, 5s);  // hang guard
    ASSERT_TRUE(after_shorter);
    // The clock started before the 20 ms pause, so the earliest correct frame comes at 20 + 200 =
    // 220 ms.
    EXPECT_GE(*after_shorter, 220ms);
    EXPECT_LT(*after_shorter, 5s);  // not the 6 s deadline
}

// Wakes have to be merged: if each one queued its own event, 200,000 of them would pile up faster
// than the loop draws frames. The test samples the queue during the flood and then checks that a
// single wake still gets through.
TEST(Window, FloodOfWakesNeverFillsTheEventQueue) {
    auto window = open_window();
    ASSERT_TRUE(window);
    auto context = window->context();
    FrameLog log;
    int most_waiting = 0;
    bool still_wakes = false;
    run_with_worker(*window, log, [&] {
        for (int i = 0; i < 200'000; ++i) {
            repaint::wake(*context);
            // Looks at the queue 400 times in all. With no buffer and SDL_PEEKEVENT,
            // SDL_PeepEvents just counts the waiting events and removes none.
            if (i % 500 == 0)
                most_waiting = std::max(most_waiting, SDL_PeepEvents(nullptr, 0, SDL_PEEKEVENT, SDL_FIRSTEVENT,
                                                                     SDL_LASTEVENT));
        }
        // Waiting for rest first matters: a merge that still believed a wake was pending after the
        // flood would swallow the next one, and the loop would sleep on.
        ASSERT_TRUE(log.wait_idle());
        std::size_t before = log.count();
        repaint::wake(*context);
        still_wakes = log.wait_beyond(before).has_value();
    });
    EXPECT_LE(most_waiting, 10);
    EXPECT_TRUE(still_wakes);
}

// fnum.mp4 frame 137: left half luma 112, right half 56 (112 and 47 in full-range RGB).
grab::Bytes worker_frame() {
    // Never set, so the grab runs until it finishes or fails.
    std::atomic<bool> cancel{false};
    auto frame = grab::grab_frame(testing_support::real_tool("ffmpeg"), testing_support::media("fnum.mp4"),
                                    frame_time(137, 0, 25), 160, 90, true, true, cancel);
    // A failed grab turns into empty bytes; the size check on the picture in the test then reports
    // it.
    return frame.value_or(grab::Bytes{});
}

struct Pixel {
    int r, g, b;
};

// Reads one pixel from the current framebuffer. OpenGL counts y from the bottom row, and a context
// must be current, so the tests call this from the after-render hook.
Pixel read_pixel(int x, int y) {
    unsigned char rgba[4] = {};
    glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
    return {rgba[0], rgba[1], rgba[2]};
}

// Allows 3 steps per channel for rounding in colour conversion and drawing; `what` names the
// sample in a failure.
void expect_near(Pixel got, Pixel want, const char* what) {
    EXPECT_NEAR(got.r, want.r, 3) << what;
    EXPECT_NEAR(got.g, want.g, 3) << what;
    EXPECT_NEAR(got.b, want.b, 3) << what;
}

// Walks through one texture's life, a phase per frame: 0 loads and draws it, 1 replaces its
// content with black, 2 draws the picture again and drops the handle, 3 checks that the texture is
// gone. The hook samples the screen after each of the three drawn phases.
TEST(Window, TextureFromAWorkerFrameIsDrawnUpdatedAndFreedAfterItsLastFrame) {
    auto window = open_window();
    ASSERT_TRUE(window);
    auto context = window->context();
    auto [sender, receiver] = channel::make<grab::Bytes>();
    std::thread worker([&, sender = std::move(sender)] {
        // Sent before the wake, so the frame that the wake causes finds the bytes in the channel.
        sender.send(worker_frame());
        repaint::wake(*context);
    });

    ports::Image picture, black;
    ports::TextureHandle texture;
    GLuint texture_id = 0;
    int phase = 0;
    std::vector<std::pair<Pixel, Pixel>> samples;  // left and right half, per phase
    bool deleted_after_last_frame = false, alive_until_then = false;

    window->set_after_render([&] {
        // The frame callback has already advanced phase when this runs, so phase 1 here means the
        // picture drawn in case 0. Hence samples[0] is the first upload, samples[1] the black
        // update and samples[2] the last frame. x 80 and 240 are the middles of the two halves of
        // the 320 wide window.
        if (phase >= 1 && phase <= 3) samples.emplace_back(read_pixel(80, 90), read_pixel(240, 90));
    });
    window->run([&](toolkit::Frame&) {
        auto draw = [&] {
            ImGui::GetBackgroundDrawList()->AddImage(reinterpret_cast<ImTextureID>(texture->id()), ImVec2(0, 0),
                                                     ImGui::GetIO().DisplaySize);
        };
        switch (phase) {
            case 0: {
                auto got = receiver.try_recv();
                // Nothing has arrived yet: the phase stays at 0 and no repaint is asked for, so
                // the loop may sleep until the worker's wake.
                if (!got.has_value()) return true;
                picture = {160, 90, std::move(*got.value)};
                black = {160, 90, std::vector<std::uint8_t>(160 * 90 * 4, 0)};
                // Alpha is every fourth byte, starting at index 3. Left at zero, the black picture
                // would be transparent and the background would show through.
                for (std::size_t i = 3; i < black.rgba.size(); i += 4) black.rgba[i] = 255;
                texture = context->load_texture("worker_frame", picture);
                // Kept apart from the handle, because the checks go on after the handle has been
                // dropped.
                texture_id = GLuint(texture->id());
                draw();
                break;
            }
            case 1:  // same size: updated in place
                texture->set(black);
                EXPECT_EQ(texture->id(), texture_id);
                draw();
                break;
            case 2:  // drawn, then the last handle goes before the frame is rendered
                texture->set(picture);
                draw();
                texture.reset();
                // The draw list still refers to this id and has not been rendered yet, so dropping
                // the last handle must not delete the texture at once.
                alive_until_then = glIsTexture(texture_id) == GL_TRUE;
                break;
            case 3:
                deleted_after_last_frame = glIsTexture(texture_id) == GL_FALSE;
                // Moves phase out of the range the hook samples, so that no fourth pair can be
                // added after this frame.
                phase = 4;
                return false;
        }
        ++phase;
        // Without input the loop would go to sleep, so each phase has to ask for the frame that
        // runs the next one.
        context->request_repaint();
        return true;
    });
    worker.join();

    // Fatal, since the lambda below indexes into these bytes without checking.
    ASSERT_EQ(picture.rgba.size(), 160u * 90 * 4);
    ASSERT_EQ(samples.size(), 3u);
    auto source = [&](int x, int y) {
        const auto* p = &picture.rgba[(std::size_t(y) * 160 + x) * 4];
        return Pixel{p[0], p[1], p[2]};
    };
    // The 160 by 90 picture is stretched to 320 by 180, so source pixel (40, 45) lands at (80, 90)
    // and (120, 45) at (240, 90), the points sampled on screen.
    Pixel left = source(40, 45), right = source(120, 45);
    // Video-range luma expands as (Y - 16) * 255 / 219: 112 gives 111.8 and 56 gives 46.6.
    EXPECT_NEAR(left.r, 112, 3);
    EXPECT_NEAR(right.r, 47, 3);  // luma 56 in full range
    expect_near(samples[0].first, left, "first upload, left");
    expect_near(samples[0].second, right, "first upload, right");
    expect_near(samples[1].first, {0, 0, 0}, "in place update, left");
    expect_near(samples[1].second, {0, 0, 0}, "in place update, right");
    expect_near(samples[2].first, left, "last frame, left");
    expect_near(samples[2].second, right, "last frame, right");
    EXPECT_TRUE(alive_until_then);
    EXPECT_TRUE(deleted_after_last_frame);
}

// Adds DejaVu Sans's bytes to the definitions; false when the file is missing.
bool add_dejavu_sans(ports::FontDefinitions& definitions) {
    auto bytes = testing_support::read_file("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");
    // An empty read counts as a missing file, and the tests assert on the result instead of going
    // on without the font.
    if (bytes.empty()) return false;
    definitions.font_data["DejaVu Sans"].bytes =
        std::make_shared<const std::vector<unsigned char>>(bytes.begin(), bytes.end());
    return true;
}

// Sets the definitions in the first frame and inspects the fonts in the second. The overlay family
// is checked for its size and a Greek glyph, the proportional family for being the source of the
// body style.
TEST(Window, FontDefinitionsAreBuiltBeforeTheNextFrame) {
    auto window = open_window();
    ASSERT_TRUE(window);
    auto context = window->context();
    auto definitions = ports::FontDefinitions::defaults();
    ASSERT_TRUE(add_dejavu_sans(definitions));
    // Put at the front of the list, so it takes precedence over the fonts already in the family.
    definitions.families[ports::proportional_family].insert(
        definitions.families[ports::proportional_family].begin(), "DejaVu Sans");
    definitions.families["overlay"] = {"DejaVu Sans"};
    // This size applies to the overlay family; the body style is compared with its own
    // text_style_size further down.
    definitions.size_px = 20;

    int frame = 0;
    bool has_greek = false, default_is_dejavu = false, unknown_is_default = false;
    float overlay_size = 0;
    window->run([&](toolkit::Frame&) {
        if (frame == 0) {
            context->set_fonts(definitions);
            context->request_repaint();
        } else {
            ImFont* overlay = window->font("overlay");
            overlay_size = overlay->FontSize;
            // The plain lookup would return the fallback glyph for a missing character; this one
            // returns null, so it tells whether the glyph was really baked.
            has_greek = overlay->FindGlyphNoFallback(0x03A9) != nullptr;  // Ω
            // The body style is baked from the proportional family.
            default_is_dejavu = ImGui::GetFont() == window->font(toolkit::TextStyle::Body) &&
                                std::string(ImGui::GetFont()->GetDebugName()) == "DejaVu Sans" &&
                                ImGui::GetFont()->FontSize == toolkit::text_style_size(toolkit::TextStyle::Body);
            unknown_is_default = window->font("no such family") == window->font(toolkit::TextStyle::Body);
            ImGui::TextUnformatted("Ω text");
        }
        return ++frame < 2;
    });
    EXPECT_FLOAT_EQ(overlay_size, 20.0f);
    EXPECT_TRUE(has_greek);
    EXPECT_TRUE(default_is_dejavu);
    EXPECT_TRUE(unknown_is_default);
}

// Copies by length and not up to a terminator, so the zero bytes in the test data survive.
std::shared_ptr<const std::vector<unsigned char>> font_bytes(const std::string& text) {
    return std::make_shared<const std::vector<unsigned char>>(text.begin(), text.end());
}

// Feeds in data that cannot be rasterised and expects the rest to carry on: a family with nothing
// readable falls back to the body font, and one that also names the built-in font keeps that.
TEST(Window, FontDataTheAtlasCannotReadIsLeftOut) {
    auto window = open_window();
    ASSERT_TRUE(window);
    auto context = window->context();
    auto definitions = ports::FontDefinitions::defaults();
    definitions.font_data["garbage"].bytes = font_bytes(std::string(4096, 'x'));
    // Four bytes: the signature that opens an OpenType file with nothing after it, so a check of
    // the signature alone would let it pass.
    definitions.font_data["tiny"].bytes = font_bytes("OTTO");
    // WOFF: a compressed wrapper that the atlas's rasteriser doesn't read.
    definitions.font_data["woff"].bytes = font_bytes("wOFF" + std::string(200, '\0'));
    definitions.families["broken"] = {"garbage", "tiny", "woff"};
    // The built-in font stands between two unreadable entries, so skipping has to work both before
    // and after a good one.
    definitions.families[ports::proportional_family] = {"garbage", ports::builtin_font, "woff"};

    int frame = 0;
    bool broken_is_default = false, text_drawn = false;
    window->run([&](toolkit::Frame&) {
        if (frame == 0) {
            context->set_fonts(definitions);
            context->request_repaint();
        } else {
            broken_is_default = window->font("broken") == window->font(toolkit::TextStyle::Body);
            ImGui::TextUnformatted("still drawn");
            // A real glyph for a letter of the drawn text shows that the atlas was built with the
            // built-in font and not left empty.
            text_drawn = ImGui::GetFont() != nullptr && ImGui::GetFont()->FindGlyphNoFallback('d') != nullptr;
        }
        return ++frame < 2;
    });
    EXPECT_TRUE(broken_is_default);
    EXPECT_TRUE(text_drawn);
}

// The frame that sets the fonts does not ask for another, so if one follows, set_fonts itself
// caused it. The worker and the loop hand over through two atomics: set_them tells the loop to
// act, and set_after_frames tells the worker that it has.
TEST(Window, NewFontDefinitionsGetAFrameOfTheirOwn) {
    auto window = open_window();
    ASSERT_TRUE(window);
    auto context = window->context();
    auto definitions = ports::FontDefinitions::defaults();
    ASSERT_TRUE(add_dejavu_sans(definitions));
    definitions.families["overlay"] = {"DejaVu Sans"};

    FrameLog log;
    std::atomic<bool> set_them{false};
    std::atomic<std::size_t> set_after_frames{0};
    bool overlay_built = false;
    std::optional<Clock::time_point> next_frame;
    run_with_worker(
        *window, log,
        [&] {
            ASSERT_TRUE(log.wait_idle());
            set_them = true;
            context->request_repaint();
            auto until = Clock::now() + 10s;  // hang guard
            while (set_after_frames.load() == 0 && Clock::now() < until) std::this_thread::sleep_for(1ms);
            ASSERT_NE(set_after_frames.load(), 0u);
            // Nothing else asks for a frame: setting the fonts must.
            next_frame = log.wait_beyond(set_after_frames.load(), 5s);
        },
        [&] {
            // The exchange clears the flag as it reads it, so the fonts are set in a single frame
            // and later frames go to the other branch.
            if (set_them.exchange(false)) {
                context->set_fonts(definitions);
                // The count includes the current frame, so wait_beyond on it means the frame after
                // this one. It is also never zero, which lets zero stand for not done yet.
                set_after_frames = log.count();
            } else if (set_after_frames.load() != 0) {
                overlay_built = window->font("overlay") != window->font(ports::proportional_family);
            }
        });
    EXPECT_TRUE(next_frame);
    EXPECT_TRUE(overlay_built);
}

// Sets or unsets an environment variable for one scope.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const char* value) : name_(name) {
        // Copied into a string, because the pointer from getenv may stop being valid once setenv
        // or unsetenv runs.
        if (const char* old = std::getenv(name)) old_ = old;
        if (value) ::setenv(name, value, 1);
        else ::unsetenv(name);
    }
    // Puts the earlier value back, or removes the variable if there was none, so an empty value
    // and an unset one stay distinct.
    ~ScopedEnv() {
        if (old_) ::setenv(name_, old_->c_str(), 1);
        else ::unsetenv(name_);
    }

private:
    // Holds just the pointer, so the name must outlive the object; the string literals used here
    // do.
    const char* name_;
    std::optional<std::string> old_;
};

TEST(Window, WithoutADisplayTheWindowIsRefusedUnlessADriverIsNamed) {
    struct Case {
        const char* name;
        const char* driver;  // SDL_VIDEODRIVER
        bool opens;
    };
    const Case cases[] = {
        {"no driver asked for: no invisible window", nullptr, false},
        {"empty driver name", "", false},
        {"x11 asked for without a display", "x11", false},
        {"offscreen asked for by name", "offscreen", true},
    };
    for (const auto& c : cases) {
        // These three are undone at the end of each pass, so a case does not see the driver set by
        // the one before it. Both display variables are removed, otherwise SDL could open a window
        // through the one that remains.
        ScopedEnv display("DISPLAY", nullptr);
        ScopedEnv wayland("WAYLAND_DISPLAY", nullptr);
        ScopedEnv driver("SDL_VIDEODRIVER", c.driver);
        toolkit::WindowOptions options;
        options.width = 64;
        options.height = 64;
        auto window = toolkit::Window::open(options);
        // The error text is read only when opening failed, as a successful result holds a window
        // instead.
        EXPECT_EQ(bool(window), c.opens) << c.name << (window ? "" : ": " + window.error());
        if (!window) {
            EXPECT_FALSE(window.error().empty()) << c.name;
        }
    }
    // And the display is back for the other tests.
    EXPECT_TRUE(open_window());
}

// Puts a burst of input in SDL's queue: Ctrl+Left twice (the second by
// auto-repeat), two wheel notches down, one dropped file.
void push_input_burst() {
    // SDL_PushEvent copies the event into its queue, which is why the same local structs can be
    // changed and pushed again.
    auto push = [](SDL_Event event) { SDL_PushEvent(&event); };
    SDL_Event key{};
    key.type = SDL_KEYDOWN;
    key.key.keysym.sym = SDLK_LEFT;
    key.key.keysym.mod = KMOD_LCTRL;
    push(key);
    key.key.repeat = 1;
    push(key);
    SDL_Event wheel{};
    wheel.type = SDL_MOUSEWHEEL;
    wheel.wheel.y = -2;
    wheel.wheel.preciseY = -2;
    push(wheel);
    SDL_Event drop{};
    drop.type = SDL_DROPBEGIN;
    push(drop);
    drop.type = SDL_DROPFILE;
    // Allocated with SDL's allocator, because whoever takes an SDL_DROPFILE event off the queue
    // frees its name with SDL_free.
    drop.drop.file = SDL_strdup("/tmp/dropped.mp4");
    push(drop);
    drop.type = SDL_DROPCOMPLETE;
    // The name belongs to the event before this one; cleared so that two queued events don't carry
    // the same pointer.
    drop.drop.file = nullptr;
    push(drop);
}

// Pushes a burst of input from inside a frame of an otherwise idle loop, then checks two things:
// the whole burst arrives in the next frame's input and in no later one, and exactly two frames
// are drawn before the loop rests again.
TEST(Window, EventsReachOneFrameAndTwoFramesAreDrawnAfterInput) {
    auto window = open_window();
    ASSERT_TRUE(window);
    auto context = window->context();
    FrameLog log;
    std::vector<toolkit::Input> inputs;  // per frame after the burst
    std::atomic<bool> push_now{false}, done{false};
    std::atomic<std::size_t> frames_at_push{0};
    std::size_t frames_after = 0;
    // Used by the loop's thread alone, so unlike the flags shared with the worker it needs no
    // atomic.
    bool pushed = false;

    std::thread worker([&] {
        if (log.wait_idle()) {
            push_now = true;
            context->request_repaint();
            auto until = Clock::now() + 10s;  // hang guard
            while (frames_at_push.load() == 0 && Clock::now() < until) std::this_thread::sleep_for(1ms);
            log.wait_idle();
            // Taken after the loop has come to rest but before the closing repaint request below,
            // so the frame that ends the loop is not counted.
            frames_after = log.count();
        }
        done = true;
        context->request_repaint();
    });
    window->run([&](toolkit::Frame& frame) {
        log.frame();
        // Stands before the push on purpose: in the frame that pushes, `pushed` is still false, so
        // inputs[0] belongs to the frame after it.
        if (pushed) inputs.push_back(frame.input());
        if (push_now.exchange(false)) {
            // Pushed inside a frame, so the whole burst waits for the next one.
            push_input_burst();
            pushed = true;
            frames_at_push = log.count();
        }
        return !done.load();
    });
    worker.join();

    // Fatal, because inputs[1] is read below.
    ASSERT_GE(inputs.size(), 2u);
    // The input frame, then one more for hover and pop-ups to settle, then rest.
    EXPECT_EQ(frames_after - frames_at_push.load(), 2u);
    const auto& first = inputs.front();
    const std::vector<toolkit::KeyPress> keys = {{toolkit::Key::Left, toolkit::ctrl, false},
                                                 {toolkit::Key::Left, toolkit::ctrl, true}};
    EXPECT_EQ(first.keys, keys);
    EXPECT_FLOAT_EQ(first.scroll.y, -2 * toolkit::points_per_notch);
    EXPECT_EQ(first.dropped_files, std::vector<std::filesystem::path>{"/tmp/dropped.mp4"});
    // The drop begins and completes within the same burst, so the frame gets the file but no
    // longer sees one hovering.
    EXPECT_FALSE(first.hovered_file);
    EXPECT_FALSE(first.text_focus);
    EXPECT_FALSE(first.pointer_held);
    // The second frame must start empty: keys or files left over from the first would be acted on
    // twice.
    EXPECT_TRUE(inputs[1].keys.empty());
    EXPECT_TRUE(inputs[1].dropped_files.empty());
    EXPECT_EQ(inputs[1].scroll, (toolkit::Vec2{0, 0}));
}

TEST(Window, TextFocusIsReportedFromTheFrameAfterAFieldTakesTheKeyboard) {
    auto window = open_window();
    ASSERT_TRUE(window);
    auto context = window->context();
    int frame_number = 0;
    std::vector<bool> focus;
    char text[16] = "abc";
    window->run([&](toolkit::Frame& frame) {
        // Recorded before the field is submitted, so it shows the state the frame began with and
        // not what this frame's widgets do.
        focus.push_back(frame.input().text_focus);
        ImGui::Begin("field");
        // Applies to the widget submitted next, so it has to come directly before the InputText.
        if (frame_number == 1) ImGui::SetKeyboardFocusHere();
        ImGui::InputText("##text", text, sizeof text);
        ImGui::End();
        // There is no input here to keep the loop awake, so each frame asks for the next until
        // five have run.
        context->request_repaint();
        return ++frame_number < 5;
    });
    // Focus is asked for in frame 1, the field is active from frame 2, and
    // ImGui reports it a frame later.
    EXPECT_EQ(focus, (std::vector<bool>{false, false, false, true, true}));
}

TEST(Window, APictureLargerThanTheDriverTakesIsShrunkToFit) {
    auto window = open_window();
    ASSERT_TRUE(window);
    auto context = window->context();
    GLint max_side = 0;
    // Works because opening the window left its OpenGL context current on this thread.
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &max_side);
    ASSERT_GT(max_side, 0);
    // Left half red, right half blue, a side past the limit.
    ports::Image wide{std::uint32_t(max_side) + 2, 4, {}};
    // Two pixels too wide and 4 high. With a limit of 16384 the width is 16386, and scaling by
    // 16384 / 16386 turns the height of 4 into 3.9995, which rounds down to the 3 expected below.
    wide.rgba.resize(std::size_t(wide.width) * wide.height * 4);
    for (std::uint32_t y = 0; y < wide.height; ++y)
        for (std::uint32_t x = 0; x < wide.width; ++x) {
            std::uint8_t* p = &wide.rgba[(std::size_t(y) * wide.width + x) * 4];
            const bool left = x < wide.width / 2;
            p[0] = left ? 255 : 0;
            p[2] = left ? 0 : 255;
            p[3] = 255;
        }
    ports::TextureHandle texture;
    Pixel left{}, right{};
    GLint real_width = 0, real_height = 0;
    int frame = 0;
    window->set_after_render([&] {
        // The frame callback has already raised the counter, so 1 here means that the first frame
        // has just been rendered.
        if (frame == 1) {
            // x 40 and 280 are far from the seam at 160, where filtering could mix red and blue.
            left = read_pixel(40, 90);
            right = read_pixel(280, 90);
        }
    });
    window->run([&](toolkit::Frame&) {
        if (frame == 0) {
            texture = context->load_texture("wide", wide);
            glBindTexture(GL_TEXTURE_2D, GLuint(texture->id()));
            // Asks OpenGL for the size it really allocated, to be compared with the size the
            // handle reports.
            glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &real_width);
            glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &real_height);
        }
        ImGui::GetBackgroundDrawList()->AddImage(reinterpret_cast<ImTextureID>(texture->id()), ImVec2(0, 0),
                                                 ImGui::GetIO().DisplaySize);
        context->request_repaint();
        return ++frame < 3;
    });
    EXPECT_LE(texture->width(), std::uint32_t(max_side));
    // One pixel less than the limit is accepted, which leaves room for rounding the width down.
    EXPECT_GE(texture->width(), std::uint32_t(max_side) - 1);
    EXPECT_EQ(texture->height(), 3u);  // aspect kept, rounded down
    EXPECT_EQ(real_width, GLint(texture->width()));
    EXPECT_EQ(real_height, GLint(texture->height()));
    expect_near(left, {255, 0, 0}, "left half");
    expect_near(right, {0, 0, 255}, "right half");
}

}  // namespace

namespace {

// Runs xdotool against this program's display; false when it is missing or
// fails.
bool xdotool(const std::vector<std::string>& args) {
    platform::ProcessSpec spec;
    spec.program = "xdotool";
    spec.args = args;
    spec.stdin_mode = platform::Stdio::Null;
    spec.stdout_mode = platform::Stdio::Null;
    spec.stderr_mode = platform::Stdio::Null;
    auto child = platform::Child::spawn(spec);
    // Covers a program that could not be started. The last line also treats a failed wait or a
    // non-zero exit status as failure, so callers can chain calls with &&.
    if (!child) return false;
    auto status = child.value().wait();
    return status && status.value().success();
}

}  // namespace

// A touchpad tap: press and release reach one frame. ImGui opens the combo's
// list on the release and hides a new pop-up for its first frame; the loop
// draws until the list is shown, with no more input, and then rests.
TEST(Window, ATapOnAComboShowsItsListWithoutMoreInput) {
    if (!platform::find_program("xdotool")) GTEST_SKIP() << "no xdotool";
    auto window = open_window();
    ASSERT_TRUE(window);
    auto context = window->context();
    FrameLog log;
    std::mutex mutex;
    // The loop writes these in each frame and the worker reads them, so both sides hold the mutex.
    int combo_x = 0, combo_y = 0;  // on the screen
    bool list_shown = false;       // in the last frame drawn
    std::atomic<bool> hold{false}, held{false}, release{false};
    bool moved = false, tapped = false, open_at_rest = false;

    run_with_worker(
        *window, log,
        [&] {
            if (!log.wait_idle()) return;
            int x, y;
            {
                std::lock_guard lock(mutex);
                x = combo_x, y = combo_y;
            }
            // Waits for rest after the move, so the hover has been drawn and the frames that
            // follow come from the tap.
            moved = xdotool({"mousemove", std::to_string(x), std::to_string(y)}) && log.wait_idle();
            if (!moved) return;
            // The loop waits inside a frame while both buttons events queue up.
            hold = true;
            context->request_repaint();
            const auto guard = Clock::now() + 10s;
            while (!held && Clock::now() < guard) std::this_thread::sleep_for(1ms);
            // Both events are sent while the loop is held inside a frame, so neither can be
            // handled before the other is there.
            tapped = xdotool({"mousedown", "1", "mouseup", "1"});
            // xdotool may exit before the events have reached the window, so the loop is held a
            // little longer.
            std::this_thread::sleep_for(200ms);
            release = true;
            if (!log.wait_idle()) return;
            std::lock_guard lock(mutex);
            // Read once the loop rests, so it describes the last frame drawn, which is what a user
            // would be left looking at.
            open_at_rest = list_shown;
        },
        [&] {
            // Clears the request as it reads it, so the loop is held for one frame only. The 10
            // second guard lets it go on if the worker never sets release.
            if (hold.exchange(false)) {
                held = true;
                const auto guard = Clock::now() + 10s;
                while (!release && Clock::now() < guard) std::this_thread::sleep_for(1ms);
            }
            const ImVec2 size = ImGui::GetIO().DisplaySize;
            ImGui::SetNextWindowPos(ImVec2(0, 0));
            ImGui::SetNextWindowSize(size);
            ImGui::Begin("combo", nullptr, ImGuiWindowFlags_NoDecoration);
            static int chosen = 0;
            const char* names[] = {"first", "second", "third"};
            if (ImGui::BeginCombo("##pick", names[chosen])) {
                for (int i = 0; i < 3; ++i)
                    if (ImGui::Selectable(names[i], i == chosen)) chosen = i;
                ImGui::EndCombo();
            }
            const ImVec2 lo = ImGui::GetItemRectMin(), hi = ImGui::GetItemRectMax();
            ImGui::End();
            // ImGui names the pop-up window of a combo by its nesting depth, starting at 00.
            // Looking it up needs the internal header, and the result is null until the list has
            // been opened once.
            ImGuiWindow* list = ImGui::FindWindowByName("##Combo_00");
            int wx = 0, wy = 0;
            SDL_GetWindowPosition(SDL_GL_GetCurrentWindow(), &wx, &wy);
            std::lock_guard lock(mutex);
            // The item rectangle is relative to the window, while xdotool wants screen positions,
            // so the window's own position is added to the centre of the combo.
            combo_x = wx + int((lo.x + hi.x) / 2);
            combo_y = wy + int((lo.y + hi.y) / 2);
            // Active alone is not enough: in its first frame the pop-up is active but hidden.
            list_shown = list && list->Active && !list->Hidden;
        });

    ASSERT_TRUE(moved) << "xdotool could not move the pointer";
    ASSERT_TRUE(tapped);
    EXPECT_TRUE(open_at_rest) << "the loop rested with the list still hidden";
}

// At 2 pixels per point the window is twice its size in pixels, ImGui
// works in points, what is drawn at a point lands on its pixels, and the
// pointer is reported in points.
TEST(Window, AtAScaleOfTwoPointsAreDrawnAndPointedAtOnTheirPixels) {
    if (!platform::find_program("xdotool")) GTEST_SKIP() << "no xdotool";
    ::setenv("TOLVANEK_UI_SCALE", "2", 1);
    // Removes the variable when the test ends, also when a failed ASSERT returns early, so the
    // windows of later tests open at their usual scale.
    struct Unset {
        ~Unset() { ::unsetenv("TOLVANEK_UI_SCALE"); }
    } unset;
    auto window = open_window();
    ASSERT_TRUE(window);
    FrameLog log;
    std::mutex mutex;
    int window_x = 0, window_y = 0, pixels_w = 0, pixels_h = 0;
    ImVec2 display, framebuffer_scale;
    std::optional<toolkit::Vec2> pointer;
    Pixel inside{}, outside{};
    window->set_after_render([&] {
        // (40, 40) and (70, 40) from the top-left, in pixels.
        std::lock_guard lock(mutex);
        // Turns a row counted from the top into OpenGL's count from the bottom: with a height of
        // 360, row 40 becomes 319.
        inside = read_pixel(40, pixels_h - 1 - 40);
        outside = read_pixel(70, pixels_h - 1 - 40);
    });
    bool moved = false;
    run_with_worker(
        *window, log,
        [&] {
            if (!log.wait_idle()) return;
            int x, y;
            {
                std::lock_guard lock(mutex);
                // An offset of (100, 60) in pixels, which at two pixels per point has to be
                // reported as (50, 30).
                x = window_x + 100, y = window_y + 60;
            }
            // The wait after each call puts press and release in separate frames, so the click is
            // seen with the pointer already in place. The first failure ends the chain and leaves
            // moved false.
            moved = xdotool({"mousemove", std::to_string(x), std::to_string(y)}) && log.wait_idle() &&
                    xdotool({"mousedown", "1"}) && log.wait_idle() && xdotool({"mouseup", "1"}) && log.wait_idle();
        },
        [&] {
            std::lock_guard lock(mutex);
            SDL_Window* sdl = SDL_GL_GetCurrentWindow();
            SDL_GetWindowPosition(sdl, &window_x, &window_y);
            SDL_GetWindowSize(sdl, &pixels_w, &pixels_h);
            display = ImGui::GetIO().DisplaySize;
            framebuffer_scale = ImGui::GetIO().DisplayFramebufferScale;
            // Where the button went down.
            if (ImGui::IsMouseClicked(0)) pointer = toolkit::Vec2{ImGui::GetIO().MousePos.x, ImGui::GetIO().MousePos.y};
            // Points (10, 10) to (30, 30): pixels 20 to 60.
            ImGui::GetBackgroundDrawList()->AddRectFilled(ImVec2(10, 10), ImVec2(30, 30), IM_COL32(255, 0, 0, 255));
        });

    // The options ask for 320 by 180, taken as points, so the window measures 640 by 360 pixels
    // while ImGui's display size stays at 320 by 180.
    EXPECT_EQ(pixels_w, 640);
    EXPECT_EQ(pixels_h, 360);
    EXPECT_FLOAT_EQ(display.x, 320);
    EXPECT_FLOAT_EQ(display.y, 180);
    EXPECT_FLOAT_EQ(framebuffer_scale.x, 2);
    // Pixel (40, 40) is the centre of the square's 20 to 60 range. If points were drawn one to
    // one, the square would end at 30 and this sample would miss it.
    expect_near(inside, {255, 0, 0}, "a pixel of the square");
    // At x 70 the sample is 10 pixels past the square's edge. It only has to lack strong red,
    // since the test does not set the background colour.
    EXPECT_LT(outside.r, 100) << "beside the square";
    ASSERT_TRUE(moved);
    // Fatal, because the lines below dereference it; it stays empty if no frame saw the button go
    // down.
    ASSERT_TRUE(pointer);
    EXPECT_FLOAT_EQ(pointer->x, 50) << "window at " << window_x << "," << window_y;
    EXPECT_FLOAT_EQ(pointer->y, 30);
}
