// The tool check as the state takes it: the real ffmpeg 5.1 of this machine,
// and channels fed by hand for the orders of messages a thread can produce.
#include <chrono>
#include <memory>
#include <thread>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "app/ops/tool_check.hpp"
#include "test_support.hpp"

namespace {

using app::ToolProbe;
using app::VideoEditorApp;
using testing_support::FakeContext;

struct Frames {
    // -1 means that the message was never seen, which the tests tell apart from frame 0.
    int tools_frame = -1;
    int hardware_frame = -1;
    int repaints_after_tools = 0;
};

// Frames as the update loop runs them, one message at most per frame, until
// the check ends (hang guard only).
Frames run_frames(VideoEditorApp& app, const FakeContext& context) {
    Frames f;
    auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(180);
    for (int frame = 0; app.tools.tool_rx && std::chrono::steady_clock::now() < give_up; ++frame) {
        int before = context.repaints;
        // Read before the message is taken, so that the frame on which the check first appears can
        // be recognised afterwards.
        bool had_check = app.tools.tool_check.has_value();
        app::ops::take_tool_probe(app);
        if (!had_check && app.tools.tool_check) {
            f.tools_frame = frame;
            // Counts only the repaints asked for during this one call, not those made earlier by
            // others.
            f.repaints_after_tools = context.repaints - before;
        }
        // The results stay in the state on later frames, so the test for < 0 keeps the first frame
        // that had them.
        if (app.tools.tool_check && app.tools.tool_check->hardware && f.hardware_frame < 0) f.hardware_frame = frame;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return f;
}

// Needs a machine whose ffmpeg lists the NVENC and QSV encoders but has no GPU to run them: those
// must report Fails, while the AMF encoders, which the build lacks, report Absent.
TEST(ToolCheck, RealFfmpegAnswersThenItsGpuResultsOnALaterFrame) {
    auto context = std::make_shared<FakeContext>();
    VideoEditorApp app;
    app.ctx = context;
    app::ops::start_tool_check(app);
    Frames f = run_frames(app, *context);
    ASSERT_FALSE(app.tools.tool_rx) << "the check did not end";
    ASSERT_TRUE(app.tools.tool_check);
    EXPECT_EQ(app.tools.tool_check->level(), media::CheckLevel::Usable) << app.tools.tool_check->details();
    EXPECT_GE(f.tools_frame, 0);
    // Strictly later, because each frame takes one message at most, even if both are already
    // waiting.
    EXPECT_GT(f.hardware_frame, f.tools_frame);
    // Taking the check asks for the next frame itself: the GPU results need no input.
    EXPECT_GE(f.repaints_after_tools, 1);

    const ToolCheck& check = *app.tools.tool_check;
    for (const char* encoder : {"h264_nvenc", "hevc_nvenc", "h264_qsv", "hevc_qsv"}) {
        auto status = check.hardware_status(encoder);
        auto* fails = std::get_if<HwStatus::Fails>(&status.value);
        ASSERT_NE(fails, nullptr) << encoder << " has no GPU here";
        EXPECT_FALSE(fails->reason.empty()) << encoder;
        // The reason has to be a single line, whatever ffmpeg printed.
        EXPECT_EQ(fails->reason.find('\n'), std::string::npos) << encoder << ": " << fails->reason;
    }
    for (const char* encoder : {"h264_amf", "hevc_amf"})
        EXPECT_TRUE(std::holds_alternative<HwStatus::Absent>(check.hardware_status(encoder).value)) << encoder;
}

TEST(ToolCheck, MissingFfmpegSkipsTheGpuTests) {
    VideoEditorApp app;
    app.prefs.ffmpeg_path = "/nonexistent/ffmpeg";
    app::ops::start_tool_check(app);
    // This context is never given to the app; run_frames only reads its repaint count, which stays
    // at 0.
    auto context = std::make_shared<FakeContext>();
    run_frames(app, *context);
    ASSERT_TRUE(app.tools.tool_check);
    EXPECT_EQ(app.tools.tool_check->level(), media::CheckLevel::CannotRun);
    // With no ffmpeg to test, the GPU list is still set, only empty. Set means that the tests are
    // over, unset that results are still to come.
    ASSERT_TRUE(app.tools.tool_check->hardware);
    EXPECT_TRUE(app.tools.tool_check->hardware->empty());
}

TEST(ToolCheck, ASecondCheckReplacesTheFirst) {
    VideoEditorApp app;
    app.prefs.ffmpeg_path = "/nonexistent/ffmpeg";
    app::ops::start_tool_check(app);
    // With the path cleared, the second check finds a working ffmpeg, while the first could only
    // report it missing. The final state therefore shows which of the two checks answered.
    app.prefs.ffmpeg_path.clear();
    app::ops::start_tool_check(app);
    auto context = std::make_shared<FakeContext>();
    run_frames(app, *context);
    ASSERT_TRUE(app.tools.tool_check);
    EXPECT_FALSE(app.tools.tool_check->ffmpeg.is_missing()) << "the first check's answer reached the state";
}

// An unset encoder list means nothing is known, so all six GPU encoders are tested; a set but
// empty list means there are none to test. Otherwise only the listed GPU encoders remain, so
// libx264 drops out.
TEST(ToolCheck, GpuTestListFollowsTheEncoderListing) {
    ToolCheck unknown;
    EXPECT_EQ(app::ops::gpu_test_list(unknown).size(), 6u);
    ToolCheck none;
    none.encoders.emplace();
    EXPECT_TRUE(app::ops::gpu_test_list(none).empty());
    ToolCheck some;
    some.encoders = NameSet{"libx264", "hevc_qsv", "h264_amf"};
    auto list = app::ops::gpu_test_list(some);
    ASSERT_EQ(list.size(), 2u);
    // hevc_qsv comes before h264_amf, so the result keeps the test list's own order and is not
    // sorted by name.
    EXPECT_EQ(list[0].first, "hevc_qsv");
    EXPECT_THAT(list[0].second, testing::ElementsAre("-global_quality 23", "-preset medium"));
    EXPECT_EQ(list[1].first, "h264_amf");
    EXPECT_THAT(list[1].second, testing::ElementsAre("-rc cqp -qp_i 23 -qp_p 23 -qp_b 23", "-quality balanced"));
}

// A receiver fed by hand, for the orders the thread can produce.
struct HandFed {
    VideoEditorApp app;
    std::optional<channel::Sender<ToolProbe>> sender;
    // The test holds the sender, so it plays the thread: sending queues a message and resetting
    // the sender ends the thread.
    HandFed() {
        auto [tx, rx] = channel::make<ToolProbe>();
        sender.emplace(std::move(tx));
        app.tools.tool_rx = std::move(rx);
    }
};

ToolProbe tools_message() { return ToolProbe{ToolProbe::Tools{ToolCheck{}}}; }
ToolProbe hardware_message() {
    return ToolProbe{ToolProbe::Hardware{{{"h264_nvenc", HwSupport{HwSupport::Fails{"no device"}}}}}};
}

// The first call takes the check and leaves the GPU results unset, though they are already queued.
// The second takes the results and drops the receiver, which ends the check.
TEST(TakeToolProbe, BothMessagesQueuedTakeTwoFrames) {
    HandFed h;
    h.sender->send(tools_message());
    h.sender->send(hardware_message());
    app::ops::take_tool_probe(h.app);
    ASSERT_TRUE(h.app.tools.tool_check);
    EXPECT_FALSE(h.app.tools.tool_check->hardware);
    app::ops::take_tool_probe(h.app);
    ASSERT_TRUE(h.app.tools.tool_check->hardware);
    EXPECT_EQ(h.app.tools.tool_check->hardware->size(), 1u);
    EXPECT_FALSE(h.app.tools.tool_rx);
}

TEST(TakeToolProbe, ThreadEndingAfterTheCheckLeavesAnEmptyGpuList) {
    HandFed h;
    h.sender->send(tools_message());
    // Closes the channel while the first message is still queued. The first call must still take
    // that message; the second finds the channel closed and fills in an empty GPU list, so nothing
    // goes on waiting for results.
    h.sender.reset();
    app::ops::take_tool_probe(h.app);
    app::ops::take_tool_probe(h.app);
    EXPECT_FALSE(h.app.tools.tool_rx);
    ASSERT_TRUE(h.app.tools.tool_check && h.app.tools.tool_check->hardware);
    EXPECT_TRUE(h.app.tools.tool_check->hardware->empty());
}

// Results have no check to be attached to here, so they are discarded, and the receiver goes too,
// as after any last message.
TEST(TakeToolProbe, GpuResultsWithoutACheckAreDropped) {
    HandFed h;
    h.sender->send(hardware_message());
    app::ops::take_tool_probe(h.app);
    EXPECT_FALSE(h.app.tools.tool_check);
    EXPECT_FALSE(h.app.tools.tool_rx);
}

// A failure may have come from the tools themselves, so a new check clears it and the measurement
// can be tried again. A proper answer, even NoBars, is kept.
TEST(TakeToolProbe, ANewCheckDropsAFailedBarMeasurementOnly) {
    for (bool failed : {true, false}) {
        HandFed h;
        bars::Outcome result = failed ? bars::Outcome{bars::Failure{"the measurement stopped"}} : bars::Outcome{bars::NoBars{}};
        h.app.outputs.bars.emplace(app::BarsCheck{app::BarsCheck::Finished{result}, "clip.mp4", 0, 1});
        h.sender->send(tools_message());
        app::ops::take_tool_probe(h.app);
        EXPECT_EQ(h.app.outputs.bars.has_value(), !failed);
    }
}

// The sender is still alive, so the channel is empty but open. That must not be taken for a thread
// that has ended, which would drop the receiver.
TEST(TakeToolProbe, NothingWaitingChangesNothing) {
    HandFed h;
    app::ops::take_tool_probe(h.app);
    EXPECT_TRUE(h.app.tools.tool_rx);
    EXPECT_FALSE(h.app.tools.tool_check);
}

}  // namespace
