// Frame steps with the arrow keys over the real ffmpeg, on a clip whose
// frames are not on one grid: every source frame shows once, in order.
#include <chrono>
#include <functional>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "app/ops/frame_steps.hpp"
#include "app/ops/open_media.hpp"
#include "app/ops/seek.hpp"
#include "app/shell/shortcuts.hpp"
#include "editor.hpp"
#include "frame_number.hpp"
#include "engine/media/media.hpp"
#include "test_support.hpp"

namespace {

using namespace std::chrono_literals;

// The frame numbers of the clip in ffmpeg's own decode, each source frame once.
std::vector<int> decoded_numbers(const std::filesystem::path& clip) {
    media::ProcessDescription run;
    run.program = testing_support::real_tool("ffmpeg").string();
    run.args = {"-v", "error", "-i", clip.string(), "-fps_mode", "passthrough", "-f", "rawvideo", "-pix_fmt", "gray",
                "-"};
    run.stdin_mode = platform::Stdio::Null;
    run.stdout_mode = platform::Stdio::Pipe;
    run.stderr_mode = platform::Stdio::Pipe;
    auto out = media::output_within(run, std::chrono::seconds(60));
    std::vector<int> numbers;
    if (!out || out->status != 0) {
        ADD_FAILURE() << "ffmpeg could not decode " << clip;
        return numbers;
    }
    const std::string& bytes = out->stdout_bytes;
    const std::size_t frame = 160 * 90;
    for (std::size_t at = 0; at + frame <= bytes.size(); at += frame) {
        std::vector<std::uint8_t> gray(bytes.begin() + at, bytes.begin() + at + frame);
        numbers.push_back(testing_support::frame_number(gray, 160, 90, 1));
    }
    return numbers;
}

struct Stepper : app_testing::Editor {
    Stepper() { app::ops::load_media(app, testing_support::media("fnum_vfr.mp4")); }

    // Loop passes until `done`, or false at the hang guard.
    bool until(const std::function<bool()>& done) {
        for (auto end = std::chrono::steady_clock::now() + 60s; std::chrono::steady_clock::now() < end;) {
            app::ops::poll_preview(app);
            if (done()) return true;
            std::this_thread::sleep_for(5ms);
        }
        return false;
    }
    // One arrow press, then the frame it settles on; -1 when none shows.
    int step(bool back) {
        app::shell::apply(app, app::shell::ShortcutIntent{app::shell::shortcut::Step{back}});
        if (!until([&] { return !app.preview.pending_still && !app.preview.stepping; })) return -1;
        auto fake = std::dynamic_pointer_cast<testing_support::FakeTexture>(app.preview.player.shown_texture);
        return fake ? testing_support::frame_number(fake->image()) : -1;
    }
};

TEST(FrameStep, EverySourceFrameOfAVariableRateClipShowsOnceInBothDirections) {
    const std::vector<int> source = decoded_numbers(testing_support::media("fnum_vfr.mp4"));
    ASSERT_EQ(source.size(), 50u);
    Stepper s;
    ASSERT_TRUE(s.app.session.media) << s.app.session.load_error.value_or("");
    ASSERT_TRUE(s.app.session.media->variable_rate);
    ASSERT_TRUE(s.app.session.frame_index);
    ASSERT_TRUE(s.until([&] { return s.app.session.frame_index->ready() != nullptr; }));

    // From frame 0 on to the end and past it, then back to the start and past it.
    app::ops::seek(s.app, 0);
    ASSERT_TRUE(s.until([&] { return !s.app.preview.pending_still; }));
    std::vector<int> on{s.step(true)};
    for (std::size_t i = 0; i < source.size(); ++i) on.push_back(s.step(false));
    // Left at the first frame stays there, and so does Right at the last.
    std::vector<int> want_on = source;
    want_on.push_back(source.back());
    EXPECT_EQ(on, want_on);

    std::vector<int> back;
    for (std::size_t i = 0; i < source.size(); ++i) back.push_back(s.step(true));
    std::vector<int> want_back(source.rbegin() + 1, source.rend());
    want_back.push_back(source.front());
    EXPECT_EQ(back, want_back);
}

}  // namespace
