// Batches made from the editor, the checks before a run, reopening a batch
// and the ways out of reopen mode, on generated media.
#include <filesystem>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "workspace.hpp"
#include "app/ops/edit.hpp"
#include "app/ops/open_media.hpp"
#include "app/ops/queue.hpp"
#include "app/ops/regenerate.hpp"
#include "app/ops/reopen.hpp"
#include "app/panels/queue_panel.hpp"
#include "app/settings/app_config.hpp"
#include "app/settings/config_mapping.hpp"
#include "app/state/choices.hpp"

namespace {

namespace fs = std::filesystem;
using app_testing::open;
using app_testing::Workspace;
using testing_support::media;
using ::testing::HasSubstr;
using ::testing::StartsWith;

// The app's whole written configuration as one string, so a single comparison covers every setting
// that is saved. If writing fails, the error text stands in its place and shows up in the failed
// comparison.
std::string settings_text(const app::VideoEditorApp& app) {
    auto text = app::write_app_config(app::config_of(app));
    return text ? text.value() : text.error();
}

// Without two-pass encoding a job gives a single item: no pass or size prefix in its name and no
// passlog. The batch number is taken as passed in, here 7, and the duration is the clip's length,
// 2.25 - 0.5 = 1.75 seconds.
TEST(QueueItems, OneJobIsNamedByItsClip) {
    Workspace s;
    open(s.app(), media("plain.mp4"), 0.5, 2.25);
    const auto items = app::ops::queue_items(s.app(), 7);
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].name, "plain.mp4 [00:00:00.500 \u2013 00:00:02.250]");
    EXPECT_EQ(items[0].batch, 7u);
    EXPECT_DOUBLE_EQ(items[0].duration, 1.75);
    EXPECT_EQ(items[0].command, s.app().outputs.jobs[0].commands[0]);
    EXPECT_FALSE(items[0].passlog);
    EXPECT_EQ(items[0].status, app::QueueStatus::Waiting);
}

// Two jobs, the source size and frame variant 3, times two passes give four items, ordered job by
// job: 0 and 1 are the source's passes, 2 and 3 the square's. Tests further down rely on this
// order when they pick items by index.
TEST(QueueItems, TwoPassJobsGiveOneItemPerPassSharingOneSnapshot) {
    Workspace s;
    s.app().encode.two_pass_enabled = true;
    s.app().prefs.frame_variants[3].enabled = true;
    open(s.app(), media("plain.mp4"), 0, 1);
    ASSERT_EQ(s.app().outputs.jobs.size(), 2u);
    const auto items = app::ops::queue_items(s.app(), 0);
    ASSERT_EQ(items.size(), 4u);
    const std::string label = " plain.mp4 [00:00:00.000 \u2013 00:00:01.000]";
    EXPECT_EQ(items[0].name, "[Pass 1] [Source]" + label);
    EXPECT_EQ(items[1].name, "[Pass 2] [Source]" + label);
    EXPECT_EQ(items[3].name, "[Pass 2] [1:1 Square]" + label);
    EXPECT_FALSE(items[0].passlog);
    // The second pass's item carries the passlog of its job, while the first pass's item carries
    // none.
    EXPECT_EQ(items[1].passlog, s.app().outputs.jobs[0].passlog);
    EXPECT_TRUE(items[1].passlog);
    EXPECT_EQ(items[2].variant, std::optional<std::size_t>(3));
    // Compares pointers, not contents: the items must share one recipe object rather than hold
    // equal copies.
    for (const auto& item : items) EXPECT_EQ(item.recipe.get(), items[0].recipe.get());
}

// Three one-item batches, of which only the middle one is broken. A run is all or nothing here:
// the bad item fails with its reason, and its sound neighbours stay Waiting with a message that
// says why they didn't start.
TEST(StartRun, OneFailingCheckHoldsEveryItemBack) {
    Workspace s;
    open(s.app(), media("plain.mp4"), 0, 1);
    app::ops::add_to_queue(s.app());
    app::ops::add_to_queue(s.app());
    app::ops::add_to_queue(s.app());
    auto& items = s.app().queue.items;
    ASSERT_EQ(items.size(), 3u);
    const std::string missing = (s.out.path() / "gone.mp4").string();
    const std::string source = media("plain.mp4").string();
    // The source path is swapped inside the finished command, so only this item refers to a
    // missing file and the editor's own media stays valid.
    const auto at = items[1].command.find(source);
    ASSERT_NE(at, std::string::npos);
    items[1].command.replace(at, source.size(), missing);
    // Progress as if left from an earlier run, to show that a held back item is set back to 0.
    items[2].progress = 0.5f;
    app::ops::start_run(s.app(), app::ops::run_queue(s.app()));
    EXPECT_FALSE(s.app().queue.run);
    EXPECT_EQ(items[1].status, app::QueueStatus::Failed);
    EXPECT_THAT(items[1].message, StartsWith("Not started \u2014 "));
    for (std::size_t i : {0u, 2u}) {
        EXPECT_EQ(items[i].status, app::QueueStatus::Waiting);
        EXPECT_EQ(items[i].message, "held back until the failed items are fixed or removed");
        EXPECT_EQ(items[i].progress, 0.0f);
    }
}

TEST(StartRun, ChecksAgainstTheItemsOwnMedia) {
    Workspace s;
    open(s.app(), media("plain.mp4"), 0.5, 1.5);
    app::ops::add_to_queue(s.app());
    // The clip starts past the end of its own source, not of the open file.
    auto& item = s.app().queue.items[0];
    // The clip starts at 0.5 s, which lies past 0.25 s but well inside the file open in the
    // editor. A check against the open file would let the item through.
    item.media.duration = 0.25;
    app::ops::start_run(s.app(), std::vector<std::size_t>{0});
    EXPECT_FALSE(s.app().queue.run);
    EXPECT_EQ(item.status, app::QueueStatus::Failed) << item.message;
}

// Reopening has to find the source before it changes anything. The queued item points at a copy
// that is deleted after another file was opened, so the failed reopen must leave media, clip times
// and settings alone and only set a notice.
TEST(Reopen, DeletedSourceLeavesTheEditorAsItWas) {
    Workspace s;
    const fs::path copy = s.out.path() / "clip.mp4";
    fs::copy_file(media("plain.mp4"), copy);
    open(s.app(), copy, 0, 1);
    app::ops::add_to_queue(s.app());
    open(s.app(), media("plain.mp4"), 0.25, 0.75);
    fs::remove(copy);
    // Taken just before the reopen, so that the comparison at the end covers that call alone.
    const std::string before = settings_text(s.app());
    app::ops::reopen(s.app(), 0);
    EXPECT_FALSE(s.app().queue.reopened);
    EXPECT_EQ(s.app().queue.notice, "Can't open queue item 1: " + copy.string() + " is no longer there");
    EXPECT_EQ(s.app().session.media->path, media("plain.mp4"));
    EXPECT_EQ(s.app().session.in_secs, 0.25);
    EXPECT_EQ(settings_text(s.app()), before);
}

// Reopening swaps the batch's settings into the editor and keeps the user's own aside; Discard
// must bring those back. The batch is made with one set of values, then the editor gets another
// (crf 30 against 21, start 0.5 against 0.25), so a field that isn't restored shows up.
TEST(Reopen, DiscardGivesBackTheOwnSettingsExactly) {
    Workspace s;
    open(s.app(), media("plain.mp4"), 0.5, 1.5);
    s.app().encode.crf = 30;
    s.app().encode.container = app::CONTAINERS.index_of("mkv");
    s.app().prefs.frame_variants[2].enabled = true;
    // Assigning fields directly doesn't touch the job list, and queue items take their commands
    // from it. Without this call the batch would hold commands built from the earlier settings.
    app::ops::regenerate_command(s.app());
    app::ops::add_to_queue(s.app());
    // The user's own settings differ in every kind of field.
    s.app().encode.crf = 21;
    s.app().encode.container = app::CONTAINERS.index_of("mp4");
    s.app().encode.faststart = false;
    s.app().encode.two_pass_size_mb = 12.5;
    s.app().prefs.frame_variants[2].enabled = false;
    s.app().prefs.frame_variants[4].enabled = true;
    s.app().session.in_secs = 0.25;
    app::ops::regenerate_command(s.app());
    const std::string own = settings_text(s.app());
    const auto own_jobs = s.app().outputs.jobs.size();

    app::ops::reopen(s.app(), 0);
    ASSERT_TRUE(s.app().queue.reopened);
    EXPECT_EQ(s.app().encode.crf, 30u);
    EXPECT_EQ(s.app().session.in_secs, 0.5);
    // Shows that the reopen really replaced the settings; otherwise the equality after Discard
    // would prove nothing.
    EXPECT_NE(settings_text(s.app()), own);
    EXPECT_FALSE(app::ops::reopened_changed(s.app()));
    EXPECT_EQ(app::ops::update_blocker(s.app()), "Nothing has changed since it was opened");

    app::ops::reopen_action(s.app(), app::ReopenAction::Discard);
    EXPECT_FALSE(s.app().queue.reopened);
    EXPECT_EQ(settings_text(s.app()), own);
    EXPECT_EQ(s.app().session.in_secs, 0.25);
    EXPECT_EQ(s.app().outputs.jobs.size(), own_jobs);
}

// Three start times keep the states apart: 0.5 for batch 0, 1.0 for batch 1 and 0.75 for the
// user's own. Going from one reopened batch to another must not stash the first batch's settings
// as if they were the user's.
TEST(Reopen, NestedReopenKeepsTheFirstStash) {
    Workspace s;
    open(s.app(), media("plain.mp4"), 0.5, 1.5);
    app::ops::add_to_queue(s.app());
    s.app().session.in_secs = 1.0;
    app::ops::regenerate_command(s.app());
    app::ops::add_to_queue(s.app());
    s.app().session.in_secs = 0.75;
    app::ops::regenerate_command(s.app());

    app::ops::reopen(s.app(), 0);
    EXPECT_EQ(s.app().session.in_secs, 0.5);
    // Changed: another batch can't be opened over it.
    s.app().session.in_secs = 0.6;
    app::ops::regenerate_command(s.app());
    app::ops::reopen(s.app(), 1);
    EXPECT_EQ(s.app().queue.reopened->batch, 0u);
    // The notice counts from 1, while batch numbers start at 0.
    EXPECT_EQ(s.app().queue.notice, "Update or discard the changes to queue item 1 before opening another");
    // Unchanged again: it can.
    s.app().session.in_secs = 0.5;
    app::ops::regenerate_command(s.app());
    app::ops::reopen(s.app(), 1);
    ASSERT_TRUE(s.app().queue.reopened);
    EXPECT_EQ(s.app().queue.reopened->batch, 1u);
    EXPECT_EQ(s.app().session.in_secs, 1.0);
    // 0.75 is the value from before the first reopen. Had the second reopen stashed again, 0.5
    // would come back here.
    app::ops::close_reopened(s.app());
    EXPECT_EQ(s.app().session.in_secs, 0.75);
}

// Update matches new jobs to old items by size. Items 0 and 1 are batch 0's source and square, 2
// and 3 the same for batch 1. Only item 1's command changes, so it alone goes back to Waiting with
// progress 0, while the finished state of the others survives.
TEST(Reopen, UpdateKeepsTheStateOfUnchangedSizesOnly) {
    Workspace s;
    s.app().prefs.frame_variants[3].enabled = true;
    open(s.app(), media("plain.mp4"), 0, 1);
    app::ops::add_to_queue(s.app());
    app::ops::add_to_queue(s.app());  // another batch after it
    // Refers to the queue's vector itself, so it stays usable when the update replaces elements in
    // it.
    auto& items = s.app().queue.items;
    ASSERT_EQ(items.size(), 4u);
    for (auto& item : items) {
        item.status = app::QueueStatus::Done;
        item.progress = 1;
    }
    app::ops::reopen(s.app(), 0);
    // Only the square size's command changes (by hand, which leaves the names alone).
    s.app().outputs.jobs[1].commands[0] += " \\\n  -metadata title=200";
    s.app().outputs.jobs[1].edited = true;
    app::ops::check_jobs(s.app());
    EXPECT_TRUE(app::ops::reopened_changed(s.app()));
    EXPECT_EQ(app::ops::update_blocker(s.app()), std::nullopt);
    // A copy, since the update may rewrite the item that holds the command.
    const std::string before = items[0].command;
    app::ops::reopen_action(s.app(), app::ReopenAction::Update);
    ASSERT_EQ(items.size(), 4u);
    EXPECT_EQ(items[0].command, before);
    EXPECT_FALSE(s.app().queue.reopened);
    EXPECT_EQ(items[0].status, app::QueueStatus::Done);
    EXPECT_EQ(items[0].batch, 0u);
    EXPECT_EQ(items[1].status, app::QueueStatus::Waiting);
    EXPECT_EQ(items[1].progress, 0.0f);
    EXPECT_THAT(items[1].command, HasSubstr("200"));
    EXPECT_EQ(items[2].batch, 1u);
    EXPECT_EQ(items[3].status, app::QueueStatus::Done);
}

// The reopened batch must stay as it was queued, and the changed settings become a batch of their
// own. The first add used number 0, so the new batch gets 1 and the counter moves on to 2.
TEST(Reopen, AddAsNewAppendsTheNextBatch) {
    Workspace s;
    open(s.app(), media("plain.mp4"), 0, 1);
    app::ops::add_to_queue(s.app());
    app::ops::reopen(s.app(), 0);
    // Halving the clip makes the new command differ from the queued one, which the last check
    // needs.
    s.app().session.out_secs = 0.5;
    app::ops::regenerate_command(s.app());
    const std::string old_command = s.app().queue.items[0].command;
    app::ops::reopen_action(s.app(), app::ReopenAction::AddAsNew);
    ASSERT_EQ(s.app().queue.items.size(), 2u);
    EXPECT_EQ(s.app().queue.items[0].command, old_command);
    EXPECT_EQ(s.app().queue.items[1].batch, 1u);
    EXPECT_EQ(s.app().queue.next_batch, 2u);
    EXPECT_NE(s.app().queue.items[1].command, old_command);
}

// The batch holds crf 40 and the user's own value is 22. Loading a file must leave reopen mode
// before anything else, or the batch's 40 would remain as the user's setting.
TEST(Reopen, OpeningAFileGoesBackToTheOwnSettingsFirst) {
    Workspace s;
    open(s.app(), media("plain.mp4"), 0, 1);
    s.app().encode.crf = 40;
    app::ops::regenerate_command(s.app());
    app::ops::add_to_queue(s.app());
    s.app().encode.crf = 22;
    app::ops::reopen(s.app(), 0);
    EXPECT_EQ(s.app().encode.crf, 40u);
    app::ops::load_media(s.app(), media("plain.mp4"));
    EXPECT_FALSE(s.app().queue.reopened);
    EXPECT_EQ(s.app().encode.crf, 22u);
}

namespace qp = app::panels::queue_panel;

// The section's entry without the drawing: the fixed order, the one edit
// path, then the emptied batch.
void carry_out(app::VideoEditorApp& app, std::vector<qp::Intent> intents) {
    app::ops::apply_intents(app, qp::in_order(std::move(intents)), qp::apply);
    qp::leave_emptied_batch(app);
}

// Three batches of two items each fill rows 0-1, 2-3 and 4-5. The argument of reopen is a batch
// number, not an item index: 1 selects rows 2 and 3, and only row 3, the batch's last, is marked
// as the one the reopened row follows.
TEST(QueuePanel, ReopenedRowFollowsTheLastItemOfItsBatch) {
    Workspace s;
    s.app().prefs.frame_variants[3].enabled = true;
    open(s.app(), media("plain.mp4"), 0, 1);
    app::ops::add_to_queue(s.app());
    app::ops::add_to_queue(s.app());
    app::ops::add_to_queue(s.app());
    app::ops::reopen(s.app(), 1);
    const qp::View v = qp::view(s.app(), qp::Clock::now());
    ASSERT_EQ(v.rows.size(), 6u);
    const bool selected[] = {false, false, true, true, false, false};
    const bool after[] = {false, false, false, true, false, false};
    for (std::size_t i = 0; i < 6; ++i) {
        EXPECT_EQ(v.rows[i].selected, selected[i]) << i;
        EXPECT_EQ(v.rows[i].reopened_after, after[i]) << i;
    }
    EXPECT_FALSE(v.changed);
    EXPECT_EQ(v.blocker, "Nothing has changed since it was opened");
}

// While a batch is reopened, removing its items also edits the settings. With two passes and two
// sizes, items 0 and 1 belong to the source and 2 and 3 to the square; a size is unticked once
// none of its items is left.
TEST(QueuePanel, RemovingTheLastItemOfASizeUnticksIt) {
    Workspace s;
    s.app().encode.two_pass_enabled = true;
    s.app().prefs.frame_variants[3].enabled = true;
    open(s.app(), media("plain.mp4"), 0, 1);
    app::ops::add_to_queue(s.app());
    app::ops::reopen(s.app(), 0);
    ASSERT_EQ(s.app().queue.items.size(), 4u);
    ASSERT_EQ(s.app().queue.items[2].variant, std::optional<std::size_t>(3));
    // One of the two passes: the size stays.
    carry_out(s.app(), {qp::Remove{2}});
    EXPECT_TRUE(s.app().prefs.frame_variants[3].enabled);
    EXPECT_EQ(s.app().outputs.jobs.size(), 2u);
    // The same index again: after the first removal, the square's second pass has moved from 3 to
    // 2.
    carry_out(s.app(), {qp::Remove{2}});
    EXPECT_FALSE(s.app().prefs.frame_variants[3].enabled);
    EXPECT_EQ(s.app().outputs.jobs.size(), 1u);
    // The batch's last items gone: reopen mode ends in the same call.
    carry_out(s.app(), {qp::Remove{0}});
    // One source item is still in the batch, so reopen mode has to last.
    EXPECT_TRUE(s.app().queue.reopened);
    carry_out(s.app(), {qp::Remove{0}});
    EXPECT_FALSE(s.app().queue.reopened);
}

TEST(QueuePanel, ReopeningABatchWithARemovedSizeUnticksIt) {
    Workspace s;
    s.app().prefs.frame_variants[3].enabled = true;
    open(s.app(), media("plain.mp4"), 0, 1);
    app::ops::add_to_queue(s.app());
    // Erased directly from the list before the batch is reopened, so no panel request could have
    // unticked the size. Reopening must work it out from the items that remain: only the source's
    // is left, hence one job.
    s.app().queue.items.erase(s.app().queue.items.begin() + 1);
    app::ops::reopen(s.app(), 0);
    EXPECT_FALSE(s.app().prefs.frame_variants[3].enabled);
    EXPECT_EQ(s.app().outputs.jobs.size(), 1u);
}

}  // namespace
