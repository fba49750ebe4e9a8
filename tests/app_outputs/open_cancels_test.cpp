// Opening another file stops everything still working for the old one.
#include <string>

#include <gtest/gtest.h>

#include "../preview/children.hpp"
#include "app/ops/open_media.hpp"
#include "app/ops/playback.hpp"
#include "editor.hpp"

namespace {

using app_testing::Editor;

// Child processes whose command line names the file.
int children_reading(const std::string& name) {
    int count = 0;
    for (int pid : preview_testing::child_pids()) {
        // A substring match over the whole command line, so a file's stem is enough to find it
        // whatever folder the test media lie in.
        if (preview_testing::command_line(pid).find(name) != std::string::npos) ++count;
    }
    return count;
}

// Thumbnails, a scrub decode, playback and a black-bar measurement of a
// long file, all under way.
void start_everything(Editor& e) {
    app::ops::load_media(e.app, testing_support::media("letterbox_long.mp4"));
    ASSERT_TRUE(e.app.session.media);
    auto& preview = e.app.preview;
    preview.thumbs.request(4, 0, 15, e.app.ctx);
    preview.scrub.chase(30, std::nullopt, e.app.ctx);
    app::ops::toggle_play(e.app);
    const MediaInfo& m = *e.app.session.media;
    // The measurement covers the whole file, from 0 to its duration, and the outer fields repeat
    // the path and range it was started for.
    e.app.outputs.bars = app::BarsCheck{
        app::BarsCheck::Measuring{
            bars::Measurement::start(testing_support::real_tool("ffmpeg"), m.path, m.width, m.height, 0, m.duration,
                                     m.duration, m.fps, e.app.ctx),
            std::nullopt},
        m.path, 0, m.duration};
    // Children start in the background, so wait until at least two are seen. Without this the
    // later wait for zero could succeed before the old work had even begun.
    ASSERT_TRUE(preview_testing::eventually([] { return children_reading("letterbox_long") >= 2; }))
        << children_reading("letterbox_long");
}

TEST(OpenMedia, AnotherFileStopsTheOldFilesWork) {
    // One file that opens and one that doesn't: the old work must end in both cases.
    for (std::string next : {"plain.mp4", "notvideo.mp4"}) {
        Editor e;
        start_everything(e);
        app::ops::load_media(e.app, testing_support::media(next));
        EXPECT_EQ(e.app.session.media.has_value(), next == "plain.mp4") << next;
        EXPECT_FALSE(e.app.outputs.bars) << next;
        // Children may take a moment to exit, so the count is polled for up to 15 seconds instead
        // of read once.
        EXPECT_TRUE(preview_testing::eventually([] { return children_reading("letterbox_long") == 0; },
                                                std::chrono::seconds(15)))
            << children_reading("letterbox_long") << " children still read the old file after opening " << next;
    }
}

}  // namespace
