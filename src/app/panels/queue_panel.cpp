/*
 * Holds the queue section's logic apart from its drawing. Each frame, settle_clipboard takes in a
 * finished copy first, view then turns the queue into rows and flags, and the returned clicks are
 * sorted by in_order before apply carries them out one by one. leave_emptied_batch comes last,
 * because a removal can take the open batch's final item. The clipboard copy and its time stamp
 * are shared between settling, the view and the copy action, and a new or failed copy has to clear
 * the stamp.
 */
#include "app/panels/queue_panel.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "app/ops/queue.hpp"
#include "app/ops/regenerate.hpp"
#include "app/ops/reopen.hpp"
#include "app/ui/text.hpp"
#include "engine/preflight/invocation.hpp"
#include "platform/path.hpp"

namespace app::panels::queue_panel {

namespace {

// At most one copy is tracked, so a row whose path isn't the tracked one is Ready. Paths are
// compared after lexical normalising, which makes a/./b equal to a/b without touching the disk.
CopyControl copy_control(const VideoEditorApp& app, const std::filesystem::path& path, Clock::time_point now) {
    const auto& copy = app.queue.clipboard;
    if (!copy || copy->path.lexically_normal() != path.lexically_normal()) return CopyControl::Ready;
    const auto outcome = copy->result();
    if (!outcome) return CopyControl::Copying;
    if (outcome->ok() && app.queue.copy_seen && now - *app.queue.copy_seen < copied_mark_time)
        return CopyControl::Copied;
    return CopyControl::Ready;
}

}  // namespace

void settle_clipboard(VideoEditorApp& app, Clock::time_point now) {
    Queue& queue = app.queue;
    if (!queue.clipboard) return;
    const auto outcome = queue.clipboard->result();
    if (!outcome) return;
    if (outcome->ok()) {
        // Stamped once: later frames keep the first time, otherwise the mark would be renewed each
        // frame and not expire. The copy itself stays, as copy_control still needs its path.
        if (!queue.copy_seen) queue.copy_seen = now;
        return;
    }
    queue.notice = fmt::format("Couldn't copy {} to the clipboard: {}", platform::path_text(queue.clipboard->path.filename()),
                               outcome->error());
    // Dropping the failed copy keeps the next frame from writing the same notice again.
    queue.clipboard.reset();
    queue.copy_seen.reset();
}

std::string run_state_text(const VideoEditorApp& app) {
    const Queue& queue = app.queue;
    if (!queue.run) return {};
    if (queue.run->is_cancelling()) return "Stopping\u2026";
    // The number is the place in the whole queue, not in this run: the item at index 2 of 5 reads
    // 3/5 even when it is run alone.
    for (std::size_t i = 0; i < queue.items.size(); ++i)
        if (queue.items[i].status == QueueStatus::Running)
            return fmt::format("Running {}/{}", i + 1, queue.items.size());
    return "Starting\u2026";
}

View view(const VideoEditorApp& app, Clock::time_point now) {
    const Queue& queue = app.queue;
    View v;
    v.running = queue.run.has_value();
    v.run_state = run_state_text(app);
    v.can_stop = v.running && !queue.run->is_cancelling();
    v.can_run_all = std::any_of(queue.items.begin(), queue.items.end(),
                                [](const QueueItem& item) { return item.status != QueueStatus::Done; });
    v.can_clear = !queue.items.empty();
    if (queue.notice) v.notice = ui::one_line(*queue.notice);
    const bool reopen_mode = queue.reopened.has_value();
    const std::uint64_t open_batch = reopen_mode ? queue.reopened->batch : 0;
    for (std::size_t p = 0; p < queue.items.size(); ++p) {
        const QueueItem& item = queue.items[p];
        Row row;
        row.position = p;
        row.status = item.status;
        row.name = ui::one_line(item.name);
        row.message = ui::one_line(item.message);
        row.progress = item.progress;
        row.batch = item.batch;
        row.selected = reopen_mode && open_batch == item.batch;
        // Marks the end of a stretch of the open batch: with batches 7, 7, 9 and 7 open, only the
        // second row is marked. The size test comes first, so the last row doesn't read past the
        // end.
        row.reopened_after =
            row.selected && (p + 1 == queue.items.size() || queue.items[p + 1].batch != item.batch);
        if (item.status == QueueStatus::Done) {
            if (auto written = preflight::written_file(item.command)) {
                row.copy = copy_control(app, *written, now);
                row.copy_path = platform::path_text(*written);
            }
        }
        v.rows.push_back(std::move(row));
    }
    if (reopen_mode) {
        v.changed = ops::reopened_changed(app);
        v.blocker = ops::update_blocker(app);
    }
    v.log = queue.run_log;
    if (queue.copy_seen && queue.clipboard) {
        const Clock::time_point ends = *queue.copy_seen + copied_mark_time;
        if (now < ends) v.mark_ends = ends;
    }
    return v;
}

std::vector<Intent> in_order(std::vector<Intent> intents) {
    // The variant's index is the sort key, so the order of types in Intent sets the order of work;
    // a stable sort keeps clicks of one kind as they came.
    std::stable_sort(intents.begin(), intents.end(),
                     [](const Intent& a, const Intent& b) { return a.index() < b.index(); });
    return intents;
}

Change apply(VideoEditorApp& app, const Intent& intent) {
    Queue& queue = app.queue;
    if (std::holds_alternative<Stop>(intent)) {
        if (queue.run) queue.run->cancel();
    } else if (std::holds_alternative<RunAll>(intent)) {
        const std::vector<std::size_t> all = ops::run_queue(app);
        ops::start_run(app, all);
    } else if (std::holds_alternative<ClearAll>(intent)) {
        if (queue.run) return changed::nothing;
        queue.items.clear();
        queue.run_log.clear();
        ops::close_reopened(app);
    } else if (const auto* remove = std::get_if<Remove>(&intent)) {
        if (queue.run || remove->position >= queue.items.size()) return changed::nothing;
        // Moved out before the erase, since its batch, variant and recipe are still needed below.
        const QueueItem removed = std::move(queue.items[remove->position]);
        queue.items.erase(queue.items.begin() + static_cast<std::ptrdiff_t>(remove->position));
        if (!queue.reopened || removed.batch != queue.reopened->batch || !removed.variant) return changed::nothing;
        const std::size_t v = *removed.variant;
        const bool others = std::any_of(queue.items.begin(), queue.items.end(), [&](const QueueItem& item) {
            return item.batch == removed.batch && item.variant == removed.variant;
        });
        if (others || !removed.recipe) return changed::nothing;
        // The reopened batch lost its last item of a size: the editor drops the size too.
        auto& variants = app.prefs.frame_variants;
        const auto& recipe_variants = removed.recipe->frame_variants;
        // The index belongs to the recipe's list, so both lists must reach that far and agree on
        // the suffix before the editor's size is switched off.
        if (v < recipe_variants.size() && v < variants.size() && variants[v].suffix == recipe_variants[v].suffix) {
            variants[v].enabled = false;
            return changed::saved_outputs;
        }
    } else if (const auto* one = std::get_if<RunOne>(&intent)) {
        const std::size_t only[] = {one->position};
        ops::start_run(app, only);
    } else if (const auto* copy = std::get_if<CopyFile>(&intent)) {
        // Clears the old stamp so the new copy can't show as copied on the strength of the last
        // one.
        queue.copy_seen.reset();
        queue.clipboard = clipboard::copy_file(platform::path_from_utf8(copy->path), app.ctx);
    } else if (const auto* reopen = std::get_if<Reopen>(&intent)) {
        ops::reopen(app, reopen->batch);
    } else if (const auto* action = std::get_if<RowAction>(&intent)) {
        ops::reopen_action(app, action->action);
    }
    return changed::nothing;
}

void leave_emptied_batch(VideoEditorApp& app) {
    const Queue& queue = app.queue;
    if (!queue.reopened) return;
    const std::uint64_t batch = queue.reopened->batch;
    if (std::none_of(queue.items.begin(), queue.items.end(), [&](const QueueItem& item) { return item.batch == batch; }))
        ops::close_reopened(app);
}

}  // namespace app::panels::queue_panel
