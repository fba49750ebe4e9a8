// The queue's texts and pure rules: progress, names, the log cap, the
// one-line form, carrying progress and the sizes dropped from a batch.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/ops/queue.hpp"
#include "app/ops/reopen.hpp"
#include "app/panels/command_editor.hpp"

namespace {

using app::QueueItem;

// Time left is the remaining length divided by the speed: (60 - 30) / 2.0 gives 15 seconds. It is
// left out without a speed, at speed zero, and once the position reaches the end.
TEST(ProgressText, PositionLengthSpeedAndTimeLeft) {
    const struct {
        // A negative position is shown as zero but still counts in the time left: -3 of 10 at
        // speed 1 leaves 13 seconds. Positions round to the millisecond, so 1.0005 reads
        // 00:00:01.001.
        double seconds, duration;
        std::optional<double> speed;
        const char* text;
    } cases[] = {
        {30, 60, 2.0, "00:00:30.000 / 00:01:00.000   2.00x   ~15s left"},
        {30, 60, std::nullopt, "00:00:30.000 / 00:01:00.000"},
        {30, 60, 0.0, "00:00:30.000 / 00:01:00.000   0.00x"},
        {61, 60, 1.5, "00:01:01.000 / 00:01:00.000   1.50x"},        // past the end: nothing left
        {60, 60, 1.0, "00:01:00.000 / 00:01:00.000   1.00x"},
        {0, 59, 1.0, "00:00:00.000 / 00:00:59.000   1.00x   ~59s left"},
        {0, 125, 1.0, "00:00:00.000 / 00:02:05.000   1.00x   ~2m 05s left"},
        {0, 3725, 1.0, "00:00:00.000 / 01:02:05.000   1.00x   ~1h 02m left"},
        {0, 1, 4.0, "00:00:00.000 / 00:00:01.000   4.00x   ~0s left"},
        {0, 5, 2.0, "00:00:00.000 / 00:00:05.000   2.00x   ~3s left"},  // 2.5 rounds away from zero
        {-3, 10, 1.0, "00:00:00.000 / 00:00:10.000   1.00x   ~13s left"},
        {1.0005, 2, std::nullopt, "00:00:01.001 / 00:00:02.000"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(app::progress_text(c.seconds, c.duration, c.speed), c.text) << c.seconds << " " << c.duration;
}

// At most two units are shown, the second padded to two digits. 3725 seconds is 1 h 2 min 5 s and
// loses its seconds; hours are the largest unit, so 360000 gives 100h.
TEST(ProgressText, TimeLeftUnits) {
    const struct {
        std::uint64_t s;
        const char* text;
    } cases[] = {{0, "0s"}, {59, "59s"}, {60, "1m 00s"}, {125, "2m 05s"}, {3599, "59m 59s"}, {3600, "1h 00m"},
                 {3725, "1h 02m"}, {360000, "100h 00m"}};
    for (const auto& c : cases) EXPECT_EQ(app::time_left_text(c.s), c.text) << c.s;
}

// The backslash, the line break and the two blanks of indent become one space, while a blank
// before the backslash stays, hence the double space in the first case. A backslash inside a line,
// as in a\:b, is untouched.
TEST(OneLine, ContinuationsBecomeOneSpace) {
    const struct {
        const char* command;
        const char* line;
    } cases[] = {
        {"ffmpeg \\\n  -i a.mp4 \\\n  b.mp4", "ffmpeg  -i a.mp4  b.mp4"},
        {"ffmpeg\\\r\n  -i a.mp4\\\r\n  b.mp4", "ffmpeg -i a.mp4 b.mp4"},
        {"ffmpeg\\\r\n  -i a.mp4\\\n  b.mp4", "ffmpeg -i a.mp4 b.mp4"},
        {"ffmpeg -vf \"drawtext=text='a\\:b'\" out.mp4", "ffmpeg -vf \"drawtext=text='a\\:b'\" out.mp4"},
        {"ffmpeg \\\n -i a.mp4", "ffmpeg \\\n -i a.mp4"},  // one blank of indent is no continuation
        {"a\\\n  \\\n  b", "a  b"},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(app::one_line(c.command), c.line) << c.command;
}

// Each command is flattened by itself and the results are joined by a line break, with none after
// the last.
TEST(CommandCopy, TwoPassesGiveTwoFlatLines) {
    app::OutputJob job;
    job.commands = {"ffmpeg\\\r\n  -pass 1\\\r\n  -f null -", "ffmpeg\\\n  -pass 2\\\n  out.mp4"};
    EXPECT_EQ(app::panels::command_editor::copy_text(job), "ffmpeg -pass 1 -f null -\nffmpeg -pass 2 out.mp4");
}

// Status, progress and the rest keep the defaults of QueueItem; a test that needs a status sets it
// afterwards.
QueueItem item(std::uint64_t batch, std::string command = "", std::optional<std::size_t> variant = std::nullopt) {
    QueueItem i;
    i.batch = batch;
    i.command = std::move(command);
    i.variant = variant;
    return i;
}

// Positions in the name count from one: batch 2 sits at indices 2 and 3 and reads 3–4. A lone item
// gets no range, and a batch that isn't in the list gets the bare "queue item".
TEST(BatchName, FirstAndLastPosition) {
    const std::vector<QueueItem> items = {item(1), item(1), item(2), item(2), item(3)};
    const struct {
        std::uint64_t batch;
        const char* name;
    } cases[] = {{1, "queue items 1\u20132"}, {2, "queue items 3\u20134"}, {3, "queue item 5"}, {9, "queue item"}};
    for (const auto& c : cases) EXPECT_EQ(app::batch_name(items, c.batch), c.name) << c.batch;
    EXPECT_EQ(app::batch_name({}, 1), "queue item");
}

TEST(RunLog, KeepsTheNewestLines) {
    // The sizes sit around the cap of 500: 499 lines fill it exactly, 500 is the first to lose a
    // line, and 503 shows that a log already too long is cut back to the cap.
    for (std::size_t before : {0u, 1u, 499u, 500u, 503u}) {
        std::vector<std::string> log;
        for (std::size_t i = 0; i < before; ++i) log.push_back(std::to_string(i));
        app::append_log(log, "new");
        EXPECT_EQ(log.size(), std::min<std::size_t>(before + 1, app::max_run_log_lines)) << before;
        EXPECT_EQ(log.back(), "new");
        // With 503 lines before, the new one makes 504, so the lines "0" to "3" go and "4" is
        // first: 503 - 499.
        if (before >= 500) EXPECT_EQ(log.front(), std::to_string(before - 499)) << before;
    }
}

// The result is all or nothing: one new item without an equal command among the old ones gives no
// result at all.
TEST(CarryProgress, EveryNewItemNeedsAnExactMatch) {
    std::vector<QueueItem> old = {item(1, "a"), item(1, "b"), item(1, "a")};
    old[0].status = app::QueueStatus::Done;
    old[2].status = app::QueueStatus::Failed;
    const std::vector<QueueItem> both = {item(1, "b"), item(1, "a")};
    auto found = app::carry_progress(both, old);
    ASSERT_TRUE(found);
    ASSERT_EQ(found->size(), 2u);
    // The results follow the order of the new items and point into old, so old must stay alive and
    // must not be resized while they are in use.
    EXPECT_EQ((*found)[0], &old[1]);
    EXPECT_EQ((*found)[1], &old[0]);  // the first equal command
    // "a " differs from "a" by a trailing blank only, which is enough to break the match.
    const std::vector<QueueItem> one_missing = {item(1, "a"), item(1, "a ")};
    EXPECT_FALSE(app::carry_progress(one_missing, old));
}

TEST(DropRemovedSizes, ListsRecipeSizesWithNoQueuedItem) {
    // The numbers returned are the variants, not positions in jobs: variant 5 sits at index 3. The
    // job without a variant is never listed as dropped, even when nothing is queued.
    std::vector<app::OutputJob> jobs(4);
    jobs[0].variant = std::nullopt;
    jobs[1].variant = 0;
    jobs[2].variant = 2;
    jobs[3].variant = 5;
    const struct {
        std::vector<std::optional<std::size_t>> queued;
        std::vector<std::size_t> dropped;
    } cases[] = {
        {{std::nullopt, 0, 2, 5}, {}},
        {{std::nullopt}, {0, 2, 5}},
        {{2}, {0, 5}},
        {{}, {0, 2, 5}},
    };
    for (const auto& c : cases) EXPECT_EQ(app::drop_removed_sizes(jobs, c.queued), c.dropped);
}

TEST(CommandEditor, TabColourAndFailureText) {
    using app::panels::command_editor::TabColour;
    app::OutputJob plain;
    plain.commands = {"x"};
    // One verdict per command; an empty one means that the command passed, a string is the reason
    // it failed.
    plain.verdicts = {{}};
    app::OutputJob edited = plain;
    edited.edited = true;
    // Copied from the edited job, so it is both edited and failing. Red wins over the edited
    // colour unless problems stand, and the failure text is the same either way.
    app::OutputJob failing = edited;
    failing.verdicts = {{std::string("no such file")}};
    // With two commands the text names the pass, counted from one: the second verdict "bad"
    // becomes "pass 2: bad". A single command gets no such prefix.
    app::OutputJob two_pass;
    two_pass.commands = {"a", "b"};
    two_pass.verdicts = {{}, {std::string("bad")}};
    const struct {
        const app::OutputJob* job;
        bool problems_stand;
        TabColour colour;
        std::optional<std::string> failure;
    } cases[] = {
        {&plain, false, TabColour::Theme, std::nullopt},
        {&edited, false, TabColour::Edited, std::nullopt},
        {&failing, false, TabColour::Failed, "no such file"},
        {&failing, true, TabColour::Edited, "no such file"},  // problems hide the red
        {&two_pass, false, TabColour::Failed, "pass 2: bad"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(app::panels::command_editor::tab_colour(*c.job, c.problems_stand), c.colour);
        EXPECT_EQ(app::panels::command_editor::failure_text(*c.job), c.failure);
    }
}

}  // namespace
