// Runs through the queue with the real ffmpeg: the items' states as the
// run's events arrive, Stop, two passes, and a state dropped mid-run.
#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "workspace.hpp"
#include "../preview/children.hpp"
#include "app/ops/open_media.hpp"
#include "app/ops/queue.hpp"
#include "app/ops/regenerate.hpp"
#include "app/ops/run_events.hpp"
#include "app/panels/queue_panel.hpp"
#include "app/state/choices.hpp"

namespace {

namespace fs = std::filesystem;
using testing_support::media;
using ::testing::HasSubstr;
using ::testing::Not;

// plain.mp4's first second, ready to queue.
struct Workspace : app_testing::Workspace {
    // The encode settings go in before open, because the jobs are read straight after construction
    // with no further regenerate; the two-pass test finds its passlog that way.
    explicit Workspace(bool two_pass = false) {
        app().encode.two_pass_enabled = two_pass;
        app().encode.two_pass_size_mb = 0.2;
        app_testing::open(app(), media("plain.mp4"), 0, 1);
    }

    // The update loop's share: events every few milliseconds until the run ends.
    bool run_to_end(std::chrono::seconds guard = std::chrono::seconds(120)) {
        // Draining comes before the test in each poll: nothing else here touches queue.run, so a
        // loop that only looked would wait out the guard. A run that outlasts the guard gives
        // false, which the callers assert on.
        return preview_testing::eventually(
            [&] {
                app::ops::drain_run_events(app());
                return !app().queue.run;
            },
            guard);
    }
};

// Only the first match is replaced. A missing text records a failure and returns the input
// unchanged, so a test can't quietly run a command it meant to alter.
std::string replaced(std::string text, const std::string& from, const std::string& to) {
    const auto at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos) text.replace(at, from.size(), to);
    return text;
}

// The running children whose command line holds the text.
std::size_t children_with(const std::string& text) {
    // A plain substring match over a snapshot of the child processes: "testsrc" would also count a
    // child started with "testsrc2".
    auto pids = preview_testing::child_pids();
    return static_cast<std::size_t>(std::count_if(pids.begin(), pids.end(), [&](int pid) {
        return preview_testing::command_line(pid).find(text) != std::string::npos;
    }));
}

// A failure ends the run instead of skipping ahead: of three items the first ends Done, the second
// Failed and the third is still Waiting.
TEST(QueueRun, AFailingItemEndsTheRunWithItsReason) {
    Workspace w;
    for (int i = 0; i < 3; ++i) app::ops::add_to_queue(w.app());
    auto& items = w.app().queue.items;
    ASSERT_EQ(items.size(), 3u);
    // The bad preset gets past the start, as the assert on queue.run below shows, so the failure
    // comes out of the run itself.
    items[1].command = replaced(items[1].command, "-preset ultrafast", "-preset no_such_preset");
    app::ops::start_run(w.app(), app::ops::run_queue(w.app()));
    ASSERT_TRUE(w.app().queue.run) << items[1].message;
    ASSERT_TRUE(w.run_to_end());

    EXPECT_EQ(items[0].status, app::QueueStatus::Done);
    EXPECT_EQ(items[0].progress, 1.0f);
    EXPECT_EQ(items[1].status, app::QueueStatus::Failed);
    EXPECT_FALSE(items[1].message.empty());
    EXPECT_THAT(items[1].message, Not(HasSubstr("\n")));
    EXPECT_EQ(items[2].status, app::QueueStatus::Waiting);
    const auto& log = w.app().queue.run_log;
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.front(), "$ " + app::one_line(items[0].command));
    // Two lines begin with "$ ", one for each item that was started; the third never ran and so
    // left none. rfind with position 0 matches at the start of the line only.
    EXPECT_EQ(std::count_if(log.begin(), log.end(), [](const std::string& l) { return l.rfind("$ ", 0) == 0; }), 2);
    EXPECT_TRUE(fs::exists(w.out.path() / w.app().outputs.jobs[0].file_name));

    // Run all again takes every item that is not done, the failed one first.
    items[1].command = items[0].command;
    app::ops::start_run(w.app(), app::ops::run_queue(w.app()));
    ASSERT_TRUE(w.run_to_end());
    for (const auto& item : items) EXPECT_EQ(item.status, app::QueueStatus::Done) << item.message;
}

TEST(QueueRun, StopEndsALongEncodeAndLeavesNoChild) {
    Workspace w;
    app::ops::add_to_queue(w.app());
    auto& item = w.app().queue.items[0];
    const std::string output = (w.out.path() / "long.mp4").string();
    // -re makes ffmpeg read the source at its native rate, so the 60 second pattern takes about a
    // minute and is still encoding when Stop arrives.
    item.command = "ffmpeg \\\n  -y \\\n  -re \\\n  -f lavfi \\\n  -i testsrc=duration=60:size=160x120:rate=25 \\\n"
                   "  -c:v libx264 \\\n  -preset ultrafast \\\n  \"" + output + "\"";
    // The item was queued for one second of plain.mp4; the replaced command needs its own length,
    // which the message below shows as 00:01:00.000.
    item.duration = 60;
    // The command check takes a lavfi graph for a missing file: started as
    // the run start would start it.
    w.app().queue.run = runner::start({runner::Job{item.command, std::nullopt, 0}}, std::nullopt, w.app().ctx);
    // Waiting for some progress puts the Stop in the middle of the encode and gives the later
    // comparison a value above zero.
    ASSERT_TRUE(preview_testing::eventually([&] {
        app::ops::drain_run_events(w.app());
        return item.progress > 0;
    }));
    EXPECT_EQ(item.status, app::QueueStatus::Running);
    EXPECT_THAT(item.message, HasSubstr(" / 00:01:00.000"));
    EXPECT_EQ(app::panels::queue_panel::run_state_text(w.app()), "Running 1/1");
    const float progress = item.progress;

    // Stop only asks: the run stays in place and reads as stopping until its last events are
    // drained.
    app::panels::queue_panel::apply(w.app(), app::panels::queue_panel::Stop{});
    EXPECT_EQ(app::panels::queue_panel::run_state_text(w.app()), "Stopping\u2026");
    // An encode that ignored the Stop would need about a minute at native rate, so it would
    // outlast these 30 seconds and fail here.
    ASSERT_TRUE(w.run_to_end(std::chrono::seconds(30)));
    EXPECT_EQ(item.status, app::QueueStatus::Stopped);
    EXPECT_EQ(item.message, "Stopped");
    EXPECT_GE(item.progress, progress);  // a stop keeps the progress
    EXPECT_TRUE(preview_testing::eventually([] { return children_with("testsrc") == 0; }));
}

TEST(QueueRun, TwoPassJobRunsBothPassesAndLeavesNoPassLogs) {
    Workspace w(true);
    ASSERT_EQ(w.app().outputs.jobs.size(), 1u);
    ASSERT_TRUE(w.app().outputs.jobs[0].passlog);
    // Copied before the run, since the path is needed afterwards to look for leftovers.
    const fs::path passlog = *w.app().outputs.jobs[0].passlog;
    app::ops::add_to_queue(w.app());
    auto& items = w.app().queue.items;
    // One job becomes two items, one for each pass.
    ASSERT_EQ(items.size(), 2u);
    app::ops::start_run(w.app(), app::ops::run_queue(w.app()));
    ASSERT_TRUE(w.app().queue.run) << items[0].message << items[1].message;
    ASSERT_TRUE(w.run_to_end());
    for (const auto& item : items) EXPECT_EQ(item.status, app::QueueStatus::Done) << item.message;
    EXPECT_TRUE(fs::exists(w.out.path() / w.app().outputs.jobs[0].file_name));
    // A passlog without a folder part is relative, so its files would land in the current folder.
    const fs::path folder = passlog.has_parent_path() ? passlog.parent_path() : fs::current_path();
    // ffmpeg takes the passlog as a prefix and adds endings such as "-0.log" and "-0.log.mbtree",
    // so the loop looks for names that begin with it, not for the exact name.
    const std::string stem = passlog.filename().string();
    for (const auto& entry : fs::directory_iterator(folder))
        EXPECT_EQ(entry.path().filename().string().rfind(stem, 0), std::string::npos) << entry.path();
}

TEST(QueueRun, DroppingTheStateStopsTheExport) {
    Workspace w;
    app::ops::add_to_queue(w.app());
    auto& item = w.app().queue.items[0];
    const std::string output = (w.out.path() / "dropped.mp4").string();
    item.command = "ffmpeg \\\n  -y \\\n  -re \\\n  -f lavfi \\\n  -i testsrc2=duration=60:size=160x120:rate=25 \\\n"
                   "  -c:v libx264 \\\n  -preset ultrafast \\\n  \"" + output + "\"";
    w.app().queue.run = runner::start({runner::Job{item.command, std::nullopt, 0}}, std::nullopt, w.app().ctx);
    // The child must be seen first; otherwise the count of zero below could pass before ffmpeg had
    // even started.
    ASSERT_TRUE(preview_testing::eventually([&] { return children_with("testsrc2") == 1; }));
    // item refers into the state dropped here, so neither it nor w.app() may be used after this
    // line.
    w.e.reset();  // what the program does when its window closes
    EXPECT_TRUE(preview_testing::eventually([] { return children_with("testsrc2") == 0; }));
}

}  // namespace
