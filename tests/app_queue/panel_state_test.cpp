// The queue panel's view and requests on the state: the header's texts and
// buttons, the copy control through a fake clipboard program, the events a
// run sends.
#include <chrono>
#include <thread>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "editor.hpp"
#include "app/ops/edit.hpp"
#include "app/ops/queue.hpp"
#include "app/ops/reopen.hpp"
#include "app/ops/run_events.hpp"
#include "app/panels/queue_panel.hpp"
#include "base/channel.hpp"

namespace {

namespace fs = std::filesystem;
namespace qp = app::panels::queue_panel;

// The section's entry without the drawing: the fixed order, the one edit
// path, then the emptied batch.
void carry_out(app::VideoEditorApp& app, std::vector<qp::Intent> intents) {
    app::ops::apply_intents(app, qp::in_order(std::move(intents)), qp::apply);
    qp::leave_emptied_batch(app);
}
using app_testing::Editor;
using testing_support::ScopedEnv;
using testing_support::TempDir;
using namespace std::chrono_literals;

// A queue item without any media behind it. The default command writes to a null output, and the
// duration of 10 seconds makes progress easy to follow: 2.5 seconds encoded is 0.25.
app::QueueItem item(app::QueueStatus status, std::string command = "ffmpeg \\\n  -i a.mp4 \\\n  -f null \\\n  -") {
    app::QueueItem i;
    i.status = status;
    i.command = std::move(command);
    i.duration = 10;
    return i;
}

// A run handle whose events the test sends itself.
struct FakeRun {
    // The test keeps the sending end, while the app's run handle gets the receiving end and the
    // same shared state. The app therefore sees a run in progress although no process was started.
    channel::Sender<runner::RunEvent> events;
    std::shared_ptr<runner::RunShared> shared = std::make_shared<runner::RunShared>();
    static FakeRun start(app::VideoEditorApp& app) {
        auto [tx, rx] = channel::make<runner::RunEvent>();
        FakeRun run{std::move(tx)};
        app.queue.run.emplace(std::move(rx), run.shared);
        return run;
    }
};

// Each row sets up a queue and, if asked, a run, then checks the header. Run All needs an item
// that isn't Done, so a Failed one is enough. The state text counts from 1: index 1 of five items
// gives "Running 2/5". With no item Running yet it says that the run is starting, and cancelling
// wins over both.
TEST(QueuePanelView, HeaderByQueueAndRun) {
    using S = app::QueueStatus;
    const struct {
        std::vector<S> statuses;
        bool run;
        std::optional<std::size_t> running;
        bool cancelling;
        bool can_run_all, can_clear;
        const char* state;
    } cases[] = {
        {{}, false, {}, false, false, false, ""},
        {{S::Done, S::Done}, false, {}, false, false, true, ""},
        {{S::Done, S::Failed}, false, {}, false, true, true, ""},
        {{S::Waiting, S::Waiting, S::Waiting, S::Waiting, S::Waiting}, true, 1, false, true, true, "Running 2/5"},
        {{S::Waiting, S::Waiting}, true, {}, false, true, true, "Starting\u2026"},
        {{S::Waiting, S::Waiting}, true, 0, true, true, true, "Stopping\u2026"},
    };
    for (const auto& c : cases) {
        Editor e;
        for (S s : c.statuses) e.app.queue.items.push_back(item(s));
        std::optional<FakeRun> run;
        if (c.run) run = FakeRun::start(e.app);
        if (c.running) e.app.queue.items[*c.running].status = S::Running;
        // Cancelling doesn't remove the run: the view still reports it as running, but it can't be
        // stopped a second time.
        if (c.cancelling) e.app.queue.run->cancel();
        const qp::View v = qp::view(e.app, qp::Clock::now());
        EXPECT_EQ(v.can_run_all, c.can_run_all) << c.state;
        EXPECT_EQ(v.can_clear, c.can_clear) << c.state;
        EXPECT_EQ(v.run_state, c.state);
        EXPECT_EQ(v.running, c.run);
        EXPECT_EQ(v.can_stop, c.run && !c.cancelling) << c.state;
    }
}

// The run handle alone protects the list: no item is Running here, and still neither request may
// change the queue.
TEST(QueuePanelView, ARunPresentIgnoresRemoveAndClear) {
    Editor e;
    e.app.queue.items = {item(app::QueueStatus::Waiting), item(app::QueueStatus::Waiting)};
    FakeRun run = FakeRun::start(e.app);
    carry_out(e.app, {qp::Remove{0}, qp::ClearAll{}});
    EXPECT_EQ(e.app.queue.items.size(), 2u);
}

// All events are queued first and applied by one drain. Item 0 goes to 5 of 10 seconds and then
// ends well, which sets its progress to 1; item 1 fails at 2.5 seconds. Indices 7 and 9 name no
// item in a queue of two and must be passed over without harm.
TEST(RunEvents, AppliedInOrderToTheNamedItems) {
    Editor e;
    e.app.queue.items = {item(app::QueueStatus::Waiting), item(app::QueueStatus::Waiting)};
    FakeRun run = FakeRun::start(e.app);
    using E = runner::RunEvent;
    for (E event : {E{E::Started{0}}, E{E::Progress{0, 5, 2.0}}, E{E::Progress{7, 5, 2.0}}, E{E::Log{"frame=1"}},
                    E{E::Finished{0, runner::RunOutcome::ok()}}, E{E::Started{1}}, E{E::Progress{1, 2.5, std::nullopt}},
                    E{E::Finished{1, runner::RunOutcome::failed("Unknown encoder 'x'")}}, E{E::Finished{9, {}}}})
        run.events.send(std::move(event));
    app::ops::drain_run_events(e.app);
    const auto& items = e.app.queue.items;
    EXPECT_EQ(items[0].status, app::QueueStatus::Done);
    EXPECT_EQ(items[0].progress, 1.0f);
    EXPECT_EQ(items[0].message, "");
    EXPECT_EQ(items[1].status, app::QueueStatus::Failed);
    EXPECT_EQ(items[1].progress, 0.25f);  // a failure keeps the progress
    EXPECT_EQ(items[1].message, "Unknown encoder 'x'");
    EXPECT_TRUE(e.app.queue.run);  // only AllDone ends it
    // Each Started logs its item's command after a dollar sign, with the line continuations folded
    // into one line, and the tool's own output follows in order of arrival.
    const std::vector<std::string> log = {"$ ffmpeg  -i a.mp4  -f null  -", "frame=1", "$ ffmpeg  -i a.mp4  -f null  -"};
    EXPECT_EQ(e.app.queue.run_log, log);
    run.events.send(E{E::AllDone{}});
    app::ops::drain_run_events(e.app);
    EXPECT_FALSE(e.app.queue.run);
}

// Several reasons can block Update at once and only the most important is given. The state is
// built step by step so that each stage adds one: no change, then a change that lifts the block,
// then a run, then problems that take precedence over the run.
TEST(ReopenBlockers, ProblemsFirstThenTheRunThenNoChange) {
    Editor e;
    e.app.queue.items = {item(app::QueueStatus::Done)};
    e.app.queue.reopened = app::Reopened{0, nullptr};
    app::OutputJob job;
    job.commands = {e.app.queue.items[0].command};
    e.app.outputs.jobs = {job};
    EXPECT_EQ(app::ops::update_blocker(e.app), "Nothing has changed since it was opened");
    // Even a trailing space counts as a change, since the command texts are compared exactly.
    e.app.outputs.jobs[0].commands[0] += " ";
    EXPECT_EQ(app::ops::update_blocker(e.app), std::nullopt);
    {
        FakeRun run = FakeRun::start(e.app);
        EXPECT_EQ(app::ops::update_blocker(e.app),
                  "The queue is running \u2014 it can be changed once the run finishes or is stopped");
        // Update itself refuses during a run, whatever asked for it.
        app::ops::reopen_action(e.app, app::ReopenAction::Update);
        EXPECT_TRUE(e.app.queue.reopened);
        EXPECT_EQ(e.app.queue.items[0].status, app::QueueStatus::Done);
        e.app.outputs.problems = {{app::ProblemTopic::General, "First."}, {app::ProblemTopic::OutputFolder, "Second."}};
        EXPECT_EQ(app::ops::update_blocker(e.app), "These settings can't be encoded as they are:\n- First.\n- Second.");
        e.app.queue.run.reset();
    }
}

// A temporary PATH with a fake xclip that runs the given steps.
struct FakeXclip {
    // Must be declared before the PATH entry below, whose initial value is built from it; members
    // are initialised in the order of declaration.
    TempDir dir;
    ScopedEnv path{"PATH", (dir.path() / "bin").c_str()};
    ScopedEnv wayland{"WAYLAND_DISPLAY", nullptr};
    std::optional<ScopedEnv> steps;
    explicit FakeXclip(const std::string& s) {
        // PATH already names this directory by now, which does no harm because it is only searched
        // when a program is started.
        fs::create_directory(dir.path() / "bin");
        fs::copy_file(testing_support::tool("fake_tool"), dir.path() / "bin" / "xclip");
        steps.emplace("FAKE_TOOL_STEPS", s.c_str());
    }
};

// Returns a copy, because the view it comes from ends with the function; an empty queue gives
// nothing.
std::optional<qp::Row> first_row(const app::VideoEditorApp& app, qp::Clock::time_point now) {
    const qp::View v = qp::view(app, now);
    if (v.rows.empty()) return std::nullopt;
    return v.rows[0];
}

// Waits up to 20 seconds for the copy to end, whether well or badly. It only looks at the result
// and leaves it in place for settle_clipboard to act on; with no copy under way it runs into the
// deadline and returns false.
bool copy_ended(const app::VideoEditorApp& app) {
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    while (std::chrono::steady_clock::now() < deadline) {
        if (app.queue.clipboard && app.queue.clipboard->result()) return true;
        std::this_thread::sleep_for(5ms);
    }
    return false;
}

// The fake tool's sleep leaves time to see the Copying state. Times are passed to the view and to
// settle_clipboard as arguments, so the two seconds are checked without waiting for them.
TEST(CopyControl, CopyingThenTheMarkForTwoSecondsFromWhenItIsSeen) {
    FakeXclip xclip("sleep:200");
    Editor e;
    const fs::path file = xclip.dir.path() / "out.mp4";
    testing_support::write_file(file, "video");
    e.app.queue.items = {item(app::QueueStatus::Done, "ffmpeg \\\n  -i a.mp4 \\\n  \"" + file.string() + "\""),
                         item(app::QueueStatus::Done), item(app::QueueStatus::Waiting)};
    const auto t0 = qp::Clock::now();
    const qp::View before = qp::view(e.app, t0);
    EXPECT_EQ(before.rows[0].copy, qp::CopyControl::Ready);
    EXPECT_EQ(before.rows[0].copy_path, file.string());
    EXPECT_EQ(before.rows[1].copy, qp::CopyControl::None);  // a null output writes no file
    EXPECT_EQ(before.rows[2].copy, qp::CopyControl::None);  // not done

    qp::apply(e.app, qp::CopyFile{file.string()});
    qp::settle_clipboard(e.app, qp::Clock::now());
    EXPECT_EQ(first_row(e.app, qp::Clock::now())->copy, qp::CopyControl::Copying);
    ASSERT_TRUE(copy_ended(e.app));
    // The first frame that sees the success starts the two seconds, however
    // long the copy itself took.
    const auto seen = qp::Clock::now() + 10s;
    qp::settle_clipboard(e.app, seen);
    qp::settle_clipboard(e.app, seen + 1s);  // later frames keep the first one's time
    EXPECT_EQ(first_row(e.app, seen + 1900ms)->copy, qp::CopyControl::Copied);
    EXPECT_EQ(qp::view(e.app, seen + 1900ms).mark_ends, seen + qp::copied_mark_time);
    // The end is exclusive: the mark still shows at 1.9 seconds and is gone at exactly 2. Had the
    // second settle restarted the time, it would last until 3 seconds.
    EXPECT_EQ(first_row(e.app, seen + 2s)->copy, qp::CopyControl::Ready);
    EXPECT_FALSE(qp::view(e.app, seen + 2s).mark_ends);
    EXPECT_FALSE(e.app.queue.notice);
}

// The space in the file name checks that the quoted path is read whole from the command. The
// notice gives the file name without its folder, together with the tool's exit code.
TEST(CopyControl, AFailedCopyIsToldOnceAndTheButtonComesBack) {
    FakeXclip xclip("exit:2");
    Editor e;
    const fs::path file = xclip.dir.path() / "clip 1.mp4";
    testing_support::write_file(file, "video");
    e.app.queue.items = {item(app::QueueStatus::Done, "ffmpeg \\\n  -i a.mp4 \\\n  \"" + file.string() + "\"")};
    qp::apply(e.app, qp::CopyFile{file.string()});
    ASSERT_TRUE(copy_ended(e.app));
    qp::settle_clipboard(e.app, qp::Clock::now());
    EXPECT_EQ(e.app.queue.notice, "Couldn't copy clip 1.mp4 to the clipboard: xclip failed (exit code: 2)");
    // The ended copy is dropped along with the notice, so a later frame has nothing to report
    // again and the row offers its button once more.
    EXPECT_FALSE(e.app.queue.clipboard);
    EXPECT_EQ(first_row(e.app, qp::Clock::now())->copy, qp::CopyControl::Ready);
}

}  // namespace
