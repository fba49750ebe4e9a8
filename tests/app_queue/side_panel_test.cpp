// The side panel's queue buttons on generated media: adding the settings as a
// batch, and the reopened batch's update, add-as-new and discard.
#include <functional>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "workspace.hpp"
#include "app/ops/open_media.hpp"
#include "app/ops/queue.hpp"
#include "app/ops/regenerate.hpp"
#include "app/ops/reopen.hpp"
#include "app/panels/queue_buttons.hpp"
#include "app/state/choices.hpp"

namespace {

namespace lp = app::panels::queue_buttons;
using app::ReopenAction;
using testing_support::media;

// plain.mp4's first second, ready to queue.
struct Workspace : app_testing::Workspace {
    // Opens the range 0 to 1, which is where the expected OUT of 1.0 in the cases below comes
    // from.
    Workspace() { app_testing::open(app(), media("plain.mp4"), 0, 1); }
};

// Puts the problem straight into the outputs without regenerating them. Its text comes back as "-
// blocked" in the update blocker.
void block(app::VideoEditorApp& app) { app.outputs.problems.emplace_back(app::ProblemTopic::General, "blocked"); }
void cut(app::VideoEditorApp& app) {
    // Moving OUT alone leaves the commands as they were; the regenerate makes them follow the new
    // half-second range.
    app.session.out_secs = 0.5;
    app::ops::regenerate_command(app);
}
// Leaves one item and next_batch at 1, the starting point for the counts of the cases that use it.
void reopen_first(app::VideoEditorApp& app) {
    app::ops::add_to_queue(app);
    app::ops::reopen(app, 0);
}

TEST(SidePanelQueue, EachButtonQueuesLeavesOrRefusesAsItsStateAllows) {
    using Setup = std::function<void(app::VideoEditorApp&)>;
    // The fields after the intent are the state expected once it has been applied. An empty
    // out_after leaves the editor's OUT unchecked.
    struct Case {
        const char* name;
        Setup setup;
        lp::Intent intent;
        std::size_t items, next_batch;
        bool reopened_after;
        bool notice_kept;
        std::optional<double> out_after;  // the editor's OUT afterwards
    };
    // In these cases an intent that takes effect clears the earlier notice and a refused one
    // leaves it. Update keeps the counts at 1 and 1, while AddAsNew raises both to 2.
    const Case cases[] = {
        {"add", [](auto&) {}, lp::intent::AddToQueue{}, 1, 1, false, false, 1.0},
        {"add with a problem", block, lp::intent::AddToQueue{}, 0, 0, false, true, 1.0},
        {"add while a batch is open", reopen_first, lp::intent::AddToQueue{}, 1, 1, true, true, {}},
        {"update unchanged", reopen_first, lp::intent::Reopen{ReopenAction::Update}, 1, 1, true, true, {}},
        {"update changed",
         [](auto& app) {
             // The cut has to follow the reopen: it is the difference from the queued settings
             // that makes the batch count as changed.
             reopen_first(app);
             cut(app);
         },
         lp::intent::Reopen{ReopenAction::Update}, 1, 1, false, false, 1.0},
        {"add as new",
         [](auto& app) {
             reopen_first(app);
             cut(app);
         },
         lp::intent::Reopen{ReopenAction::AddAsNew}, 2, 2, false, false, 1.0},
        {"add as new with a problem",
         [](auto& app) {
             reopen_first(app);
             block(app);
         },
         lp::intent::Reopen{ReopenAction::AddAsNew}, 1, 1, true, true, {}},
        {"discard changes",
         [](auto& app) {
             // OUT goes from 0.75 to 0.5 with the cut, and Discard must bring back 0.75.
             app.session.out_secs = 0.75;  // the user's own OUT, stashed by the reopen
             app::ops::regenerate_command(app);
             reopen_first(app);
             cut(app);
         },
         lp::intent::Reopen{ReopenAction::Discard}, 1, 1, false, false, 0.75},
        {"reopen buttons outside reopen mode", [](auto&) {}, lp::intent::Reopen{ReopenAction::AddAsNew}, 0, 0, false,
         true, 1.0},
    };
    for (const Case& c : cases) {
        // A new workspace for each case, so the expected counts start from an empty queue.
        Workspace s;
        app::VideoEditorApp& app = s.app();
        c.setup(app);
        // Taken before the intent is applied. It stays empty when the setup queued nothing, which
        // skips the command comparison at the end.
        const std::string first_command = app.queue.items.empty() ? "" : app.queue.items[0].command;
        // Set after the setup, because the setup may queue items itself and a successful add
        // clears the notice.
        app.queue.notice = "earlier notice";
        EXPECT_EQ(lp::apply(app, c.intent), app::changed::nothing) << c.name;
        EXPECT_EQ(app.queue.items.size(), c.items) << c.name;
        EXPECT_EQ(app.queue.next_batch, c.next_batch) << c.name;
        EXPECT_EQ(app.queue.reopened.has_value(), c.reopened_after) << c.name;
        EXPECT_EQ(app.queue.notice.has_value(), c.notice_kept) << c.name;
        if (c.out_after) EXPECT_DOUBLE_EQ(app.session.out_secs, *c.out_after) << c.name;
        if (!first_command.empty() && !app.queue.items.empty()) {
            // Only an update rewrites the reopened batch's item.
            const bool updated = std::string_view(c.name) == "update changed";
            EXPECT_EQ(app.queue.items[0].command != first_command, updated) << c.name;
        }
    }
}

TEST(SidePanelQueue, ViewNamesTheOpenBatchAndSaysWhetherItCanBeUpdated) {
    Workspace s;
    app::VideoEditorApp& app = s.app();
    EXPECT_FALSE(lp::view(app).reopened);
    app::ops::add_to_queue(app);
    app::ops::add_to_queue(app);
    // Positions count from zero here and from one in the text, so position 1 is shown as "queue
    // item 2".
    app::ops::reopen(app, 1);
    lp::View v = lp::view(app);
    ASSERT_TRUE(v.reopened);
    EXPECT_EQ(v.reopened->batch, "queue item 2");
    EXPECT_FALSE(v.reopened->changed);
    EXPECT_EQ(v.reopened->update_blocker, "Nothing has changed since it was opened");
    cut(app);
    // The view is a snapshot, so it is fetched again after each change to the app.
    v = lp::view(app);
    EXPECT_TRUE(v.reopened->changed);
    EXPECT_EQ(v.reopened->update_blocker, std::nullopt);
    EXPECT_TRUE(v.can_queue);
    block(app);
    // The cut is still in place, so the blocker now comes from the problem and no longer from a
    // lack of changes.
    v = lp::view(app);
    EXPECT_FALSE(v.can_queue);
    EXPECT_EQ(v.reopened->update_blocker, "These settings can't be encoded as they are:\n- blocked");
}

}  // namespace
