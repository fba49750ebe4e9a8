// The jobs of a source that cannot seek by key frame open it where the frame
// scan says, and are rebuilt once when the scan ends; other sources keep
// their commands.
#include <atomic>
#include <chrono>
#include <thread>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/time_code.hpp"

#include "app/ops/open_media.hpp"
#include "app/ops/regenerate.hpp"
#include "app/state/choices.hpp"
#include "editor.hpp"
#include "engine/ffmpeg/command.hpp"
#include "engine/media/frame_index.hpp"
#include "engine/preflight/invocation.hpp"
#include "engine/preflight/tokenize.hpp"
#include "test_support.hpp"

namespace {

using app_testing::Editor;
using testing_support::media;

constexpr std::chrono::seconds hang_guard{120};

// The -ss values of the input and of the output.
struct Seeks {
    std::vector<std::string> input, output;
};

Seeks seeks_of(const std::string& command) {
    const std::vector<std::string> args = runner::tokenize(command);
    const auto inv = preflight::Invocation::parse(args);
    Seeks s;
    for (const auto& o : inv.inputs.at(0).options)
        if (o.name == "ss") s.input.emplace_back(o.value.value_or(""));
    for (const auto& o : inv.outputs.at(0).options)
        if (o.name == "ss") s.output.emplace_back(o.value.value_or(""));
    return s;
}

const media::FrameTimes* wait_for(const media::FrameIndex& index) {
    std::atomic<bool> never{false};
    return index.wait(never, hang_guard);
}

// A mark that survives only as long as the jobs are not rebuilt.
void mark(Editor& e) { e.app.outputs.jobs.at(0).verdicts.push_back({"marked"}); }
bool marked(const Editor& e) { return e.app.outputs.jobs.at(0).verdicts.size() == 2; }

struct Loaded : Editor {
    testing_support::TempDir out;
    explicit Loaded(const std::string& file, const std::string& codec = "libx264") {
        app.encode.output_dir = out.path().string();
        app.encode.video_codec = app::VIDEO_CODECS.index_of(codec);
        app::ops::load_media(app, media(file));
        EXPECT_TRUE(app.session.media) << app.session.load_error.value_or("");
        app.session.in_secs = 2.2;
        app.session.out_secs = 3.0;
    }
};

TEST(UnindexedSource, JobsOpenTheSourceFromTheStartUntilTheScanEndsThenAtItsKeyFrame) {
    for (const std::string codec : {"libx264", "copy"}) {
        SCOPED_TRACE(codec);
        Loaded e("fnum_g12.ts", codec);
        ASSERT_TRUE(e.app.session.media && !e.app.session.media->seeks_by_key_frame);
        const auto scanned = e.app.session.frame_index;
        ASSERT_TRUE(scanned);
        const media::FrameTimes* times = wait_for(*scanned);
        ASSERT_TRUE(times && !times->keys.empty());

        // A scan that has not ended yet.
        testing_support::ScopedEnv steps("FAKE_TOOL_STEPS", "hang");
        e.app.session.frame_index = media::FrameIndex::scan(testing_support::tool("fake_tool"), media("fnum_g12.ts"), 0);
        app::ops::regenerate_command(e.app);
        const std::string name = e.app.encode.output_name;
        const std::string pending = e.app.outputs.jobs.at(0).commands.at(0);
        const Seeks before = seeks_of(pending);
        // Decoded from the start; a copy starts at its first key frame after IN.
        if (codec == "copy") {
            EXPECT_EQ(before.input, std::vector<std::string>{"00:00:00.000"}) << pending;
            EXPECT_EQ(before.output, std::vector<std::string>{"00:00:02.200"}) << pending;
        } else {
            EXPECT_EQ(before.input, std::vector<std::string>{"00:00:00.001"}) << pending;
            EXPECT_EQ(before.output, std::vector<std::string>{"00:00:02.199"}) << pending;
        }
        mark(e);
        app::ops::adopt_frame_index(e.app);
        EXPECT_TRUE(marked(e)) << "rebuilt while the scan runs";

        // The scan ends: the jobs are rebuilt once, with the key frame before IN.
        e.app.session.frame_index = scanned;
        app::ops::adopt_frame_index(e.app);
        EXPECT_FALSE(marked(e)) << "not rebuilt when the scan ended";
        const std::string ready = e.app.outputs.jobs.at(0).commands.at(0);
        const Seeks after = seeks_of(ready);
        const double start = codec == "copy" ? media::copy_start(times, 2.2) : 2.2;
        const media::SeekPoint point = media::seek_point(times, start);
        ASSERT_EQ(after.input.size(), 1u) << ready;
        ASSERT_EQ(after.output.size(), 1u) << ready;
        const double input = time_code::parse_timecode(after.input[0]).value_or(-1);
        const double rest = time_code::parse_timecode(after.output[0]).value_or(-1);
        EXPECT_NEAR(input, point.input, 0.001) << ready;
        EXPECT_GT(input, 0.5) << ready;
        EXPECT_NEAR(input + rest, start, 0.0011) << ready;
        // The output name does not change with the opening point.
        EXPECT_EQ(e.app.encode.output_name, name);
        EXPECT_TRUE(e.app.outputs.jobs.at(0).verdicts.at(0).passed()) << *e.app.outputs.jobs.at(0).verdicts.at(0).problem;

        mark(e);
        app::ops::adopt_frame_index(e.app);
        EXPECT_TRUE(marked(e)) << "rebuilt a second time";
    }
}

TEST(UnindexedSource, TheEndOfAScanAsksForARepaint) {
    auto context = std::make_shared<testing_support::FakeContext>();
    const auto path = media("fnum_g12.ts");
    auto index = media::FrameIndex::scan(testing_support::real_tool("ffprobe"), path, 0, false, context);
    ASSERT_TRUE(wait_for(*index));
    // The request follows the end of the scan on its own thread.
    for (int i = 0; i < 200 && context->delayed_repaints == 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(context->delayed_repaints.load() + context->repaints.load(), 1);
}

TEST(UnindexedSource, ASourceThatSeeksByKeyFrameKeepsItsCommands) {
    Loaded e("fnum.mp4");
    ASSERT_TRUE(e.app.session.media && e.app.session.media->seeks_by_key_frame);
    app::ops::regenerate_command(e.app);
    const std::string command = e.app.outputs.jobs.at(0).commands.at(0);
    const Seeks seeks = seeks_of(command);
    EXPECT_EQ(seeks.input, std::vector<std::string>{"00:00:02.200"});
    EXPECT_TRUE(seeks.output.empty()) << command;
    EXPECT_EQ(command.find("trim"), std::string::npos);
    // Even with frame times known (a variable-rate file has them).
    e.app.session.frame_index = media::FrameIndex::known(media::FrameTimes{{0.0, 1.0, 2.0, 3.0}, {0.0, 2.0}});
    mark(e);
    app::ops::adopt_frame_index(e.app);
    EXPECT_TRUE(marked(e));
    app::ops::regenerate_command(e.app);
    EXPECT_EQ(e.app.outputs.jobs.at(0).commands.at(0), command);
}

}  // namespace
