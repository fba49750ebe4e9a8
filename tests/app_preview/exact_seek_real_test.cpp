// Opening a file hands its frame index to the previews only where ffmpeg
// cannot seek by key frame: a TS scrubs to its exact frames through it, and a
// variable-rate MP4, which has an index for frame steps, keeps the key-frame
// seek of every other MP4.
#include <chrono>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "../preview/pictures.hpp"
#include "app/ops/open_media.hpp"
#include "editor.hpp"
#include "engine/preview/frame_numbers.hpp"
#include "frame_number.hpp"
#include "test_support.hpp"

namespace {

using namespace std::chrono_literals;
using testing_support::media;
using testing_support::real_tool;

// Scrubs to the time and waits for its exact frame; the frame number shown.
int scrub_to(app_testing::Editor& editor, double t) {
    auto& scrub = editor.app.preview.scrub;
    scrub.chase(t, t, editor.app.ctx);
    auto guard = std::chrono::steady_clock::now() + 60s;
    while (!scrub.exact_at(t) && !scrub.exact_failed_at(t)) {
        if (std::chrono::steady_clock::now() > guard) return -2;
        scrub.poll(editor.app.ctx);
        std::this_thread::sleep_for(2ms);
    }
    auto frame = scrub.exact_at(t);
    return frame ? preview_testing::frame_number(frame->full) : -1;
}

std::size_t runs_with(const std::vector<std::string>& runs, const char* text) {
    std::size_t n = 0;
    for (const auto& run : runs) n += run.find(text) != std::string::npos;
    return n;
}

TEST(ExactSeekApp, OnlySourcesThatCannotSeekByKeyFramePreviewThroughTheIndex) {
    preview_testing::WrappedProgram ffmpeg(real_tool("ffmpeg"));
    app_testing::Editor editor;
    editor.app.prefs.ffmpeg_path = ffmpeg.path();
    editor.app.prefs.show_filmstrip = false;

    app::ops::load_media(editor.app, media("fnum_g12.ts"));
    ASSERT_TRUE(editor.app.session.media) << editor.app.session.load_error.value_or("");
    EXPECT_TRUE(editor.app.session.frame_index);
    const double start = editor.app.preview.scrub.start;
    for (int n : {17, 23, 130}) EXPECT_EQ(scrub_to(editor, frame_time(n, start, 25)), n);
    EXPECT_GT(runs_with(ffmpeg.runs(), "trim=start="), 0u);

    // The variable-rate MP4 has an index too, but seeks by key frame.
    const std::size_t before = ffmpeg.runs().size();
    app::ops::load_media(editor.app, media("rate_variable.mp4"));
    ASSERT_TRUE(editor.app.session.media);
    ASSERT_TRUE(editor.app.session.media->variable_rate);
    EXPECT_TRUE(editor.app.session.frame_index);
    EXPECT_GE(scrub_to(editor, 4.3), 0);
    auto runs = ffmpeg.runs();
    ASSERT_GT(runs.size(), before);
    std::vector<std::string> mp4_runs(runs.begin() + std::ptrdiff_t(before), runs.end());
    EXPECT_EQ(runs_with(mp4_runs, "trim="), 0u);
    EXPECT_EQ(runs_with(mp4_runs, "-copyts"), 0u);
}

}  // namespace
