// Playing, pausing and the still shown after opening, with the real ffmpeg.
#include <gtest/gtest.h>

#include "../preview/children.hpp"
#include "app/ops/open_media.hpp"
#include "app/ops/playback.hpp"
#include "editor.hpp"

namespace {

using app_testing::Editor;

// Opening leaves a still pending. The test does the update loop's part by hand until it is shown.
TEST(Playback, TheFirstStillShowsOnceDecoded) {
    Editor e;
    app::ops::load_media(e.app, testing_support::media("plain.mp4"));
    ASSERT_TRUE(e.app.session.media);
    auto& preview = e.app.preview;
    EXPECT_TRUE(preview_testing::eventually([&] {
        // Poll first, then settle: the poll takes in what the decoder has finished, and the
        // settling step can then clear the pending still.
        preview.scrub.poll(e.app.ctx);
        app::ops::settle_pending_still(e.app);
        return !preview.pending_still;
    }));
    EXPECT_EQ(preview.player.shown_time, 0.0);
    EXPECT_TRUE(preview.player.shown_texture);
}

// At 25 fps the last of the 75 frames starts at 74 / 25 = 2.96 s, so playing from there goes back
// to IN at 1.0. From 1.5 the position stays as it is.
TEST(Playback, PlayNearTheEndStartsAgainFromIn) {
    const struct {
        double position, in, expected_start;
    } cases[] = {
        {2.96, 1.0, 1.0},  // the last frame of the 3 s file
        {1.5, 1.0, 1.5},   // mid-clip: from the playhead
    };
    for (const auto& c : cases) {
        Editor e;
        app::ops::load_media(e.app, testing_support::media("plain.mp4"));
        ASSERT_TRUE(e.app.session.media);
        e.app.session.in_secs = c.in;
        e.app.preview.player.park(c.position);
        app::ops::toggle_play(e.app);
        EXPECT_EQ(e.app.preview.player.state, player::PlayState::Playing) << c.position;
        EXPECT_NEAR(e.app.preview.player.position, c.expected_start, 1e-9) << c.position;
        // The same call pauses when playback is running.
        app::ops::toggle_play(e.app);
        EXPECT_EQ(e.app.preview.player.state, player::PlayState::Paused) << c.position;
    }
}

TEST(Playback, NothingPlaysWithoutMedia) {
    Editor e;
    app::ops::toggle_play(e.app);
    EXPECT_EQ(e.app.preview.player.state, player::PlayState::Idle);
}

// A failed open ends the mode just as a successful one does.
TEST(OpenMedia, EndsReopenModeWithoutGoingBack) {
    Editor e;
    e.app.queue.reopened = app::Reopened{7, nullptr};
    app::ops::load_media(e.app, testing_support::media("notvideo.mp4"));
    EXPECT_FALSE(e.app.queue.reopened);
    // Set again because the first open has cleared it; otherwise the second check would prove
    // nothing.
    e.app.queue.reopened = app::Reopened{8, nullptr};
    app::ops::load_media(e.app, testing_support::media("plain.mp4"));
    EXPECT_FALSE(e.app.queue.reopened);
}

// One sync call must hand the path to the player, the thumbnails and the scrub decoder alike.
TEST(OpenMedia, TheConfiguredFfmpegReachesThePreview) {
    Editor e;
    e.app.prefs.ffmpeg_path = testing_support::real_tool("ffmpeg").string();
    app::ops::sync_player_ffmpeg_path(e.app);
    EXPECT_EQ(e.app.preview.player.ffmpeg_path, e.app.prefs.ffmpeg_path);
    EXPECT_EQ(e.app.preview.thumbs.configured_ffmpeg(), e.app.prefs.ffmpeg_path);
    EXPECT_EQ(e.app.preview.scrub.configured_ffmpeg(), e.app.prefs.ffmpeg_path);
    // An emptied setting must arrive as no value at all, not as an empty path.
    e.app.prefs.ffmpeg_path.clear();
    app::ops::sync_player_ffmpeg_path(e.app);
    EXPECT_FALSE(e.app.preview.player.ffmpeg_path);
    EXPECT_FALSE(e.app.preview.scrub.configured_ffmpeg());
}

}  // namespace
