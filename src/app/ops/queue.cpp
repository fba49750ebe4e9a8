/*
 * Builds queue items from the current settings, starts runs over them and words their progress.
 * queue_items makes one item per command of each job; add_to_queue appends them as a batch, and
 * reopen_action uses them to replace or extend a reopened batch. start_run takes indices, such as
 * those from run_queue, checks every item first and hands jobs to the runner only if all pass.
 * queue.run marks a live run: while it is set, start_run and the Update action do nothing.
 */
#include "app/ops/queue.hpp"

#include <algorithm>
#include <cmath>
#include <memory>

#include <fmt/format.h>

#include "app/ops/reopen.hpp"
#include "base/text.hpp"
#include "base/time_code.hpp"
#include "engine/preflight/check.hpp"
#include "platform/path.hpp"

namespace app {

namespace {

// Copies the text between matches and puts `to` in place of each match. Replaced text isn't
// searched again. `from` must not be empty, or find would return the same position forever.
std::string replace_all(std::string_view text, std::string_view from, std::string_view to) {
    std::string out;
    out.reserve(text.size());
    std::size_t at = 0;
    while (true) {
        const std::size_t found = text.find(from, at);
        if (found == std::string_view::npos) break;
        out.append(text.substr(at, found - at));
        out.append(to);
        at = found + from.size();
    }
    out.append(text.substr(at));
    return out;
}

}  // namespace

// Shows the two largest units and drops the rest: 59 gives "59s", 3599 gives "59m 59s" and 3661
// gives "1h 01m". Hours aren't turned into days.
std::string time_left_text(std::uint64_t s) {
    if (s < 60) return fmt::format("{}s", s);
    if (s < 3600) return fmt::format("{}m {:02}s", s / 60, s % 60);
    return fmt::format("{}h {:02}m", s / 3600, (s % 3600) / 60);
}

// The parts appear as they become known: position and length, then speed, then the time left.
// Negative and NaN times are shown as zero, since fmax returns its other argument for a NaN.
std::string progress_text(double seconds, double duration, std::optional<double> speed) {
    std::string text = fmt::format("{} / {}", time_code::format_duration(std::fmax(seconds, 0.0)),
                                   time_code::format_duration(std::fmax(duration, 0.0)));
    if (!speed) return text;
    text += fmt::format("   {:.2f}x", *speed);
    // A speed of zero would divide by zero, and a position at or past the end has nothing left. At
    // 40 of 100 s and speed 1.5, 60 / 1.5 leaves 40 s.
    if (duration > seconds && *speed > 0) {
        const double left = std::fmax((duration - seconds) / *speed, 0.0);
        text += fmt::format("   ~{} left", time_left_text(numeric::saturate<std::uint64_t>(std::round(left))));
    }
    return text;
}

// Only a backslash followed by a line break and two spaces is replaced, so backslashes inside
// Windows paths stay.
std::string one_line(std::string_view command) {
    return replace_all(replace_all(command, "\\\r\n  ", " "), "\\\n  ", " ");
}

void append_log(std::vector<std::string>& log, std::string line) {
    // Makes room before adding, so the log ends at exactly the limit. At the limit one line goes
    // from the front; a log that is already longer is cut back too.
    if (log.size() >= max_run_log_lines)
        log.erase(log.begin(), log.begin() + static_cast<std::ptrdiff_t>(log.size() - max_run_log_lines + 1));
    log.push_back(std::move(line));
}

// The pointers refer into `old`, so its storage must not change until they have been used. Order
// follows `fresh`, and two new items with equal commands get the same old one.
std::optional<std::vector<const QueueItem*>> carry_progress(std::span<const QueueItem> fresh,
                                                            std::span<const QueueItem> old) {
    std::vector<const QueueItem*> found;
    found.reserve(fresh.size());
    for (const QueueItem& item : fresh) {
        auto match = std::find_if(old.begin(), old.end(), [&](const QueueItem& o) { return o.command == item.command; });
        if (match == old.end()) return std::nullopt;
        found.push_back(&*match);
    }
    return found;
}

}  // namespace app

namespace app::ops {

// Turns the jobs of the last rebuild into items, so the queue gets exactly the commands that are
// shown, including edited ones. An item copies what a run needs and is not affected by later
// changes to the settings.
std::vector<QueueItem> queue_items(const VideoEditorApp& app, std::uint64_t batch) {
    std::optional<Recipe> snapshot = recipe(app);
    if (!snapshot || !app.session.media) return {};
    // One immutable recipe is shared by the whole batch rather than copied into each item.
    auto shared = std::make_shared<const Recipe>(std::move(*snapshot));
    const Session& session = app.session;
    const std::string label =
        fmt::format("{} [{} \u2013 {}]", platform::path_text(session.media->path.filename()),
                    time_code::format_duration(session.in_secs), time_code::format_duration(session.out_secs));
    const double duration = std::fmax(session.out_secs - session.in_secs, 0.0);
    const auto& jobs = app.outputs.jobs;
    std::vector<QueueItem> items;
    for (const OutputJob& job : jobs) {
        // The size name is added only when there are several jobs to tell apart. With two passes a
        // name reads like "[Pass 1] [Tall] clip.mov [...]".
        const std::string base = jobs.size() == 1 ? label : fmt::format("[{}] {}", job.name, label);
        for (std::size_t i = 0; i < job.commands.size(); ++i) {
            QueueItem item;
            item.variant = job.variant;
            item.name = job.commands.size() >= 2 ? fmt::format("[Pass {}] {}", i + 1, base) : base;
            item.command = job.commands[i];
            // Only the last pass carries the pass log, so an earlier pass never hands the runner a
            // log that a later one has yet to read.
            if (i + 1 == job.commands.size()) item.passlog = job.passlog;
            item.media = *session.media;
            item.recipe = shared;
            item.duration = duration;
            item.batch = batch;
            items.push_back(std::move(item));
        }
    }
    return items;
}

void add_to_queue(VideoEditorApp& app) {
    // The batch number moves on only after items were made, so a call without media uses up no
    // number.
    std::vector<QueueItem> items = queue_items(app, app.queue.next_batch);
    if (items.empty()) return;
    ++app.queue.next_batch;
    for (QueueItem& item : items) app.queue.items.push_back(std::move(item));
}

// Works in three steps: check all, write the outcome to every checked item, then start. Checking
// first matters because one failure must hold back the items before it as well.
void start_run(VideoEditorApp& app, std::span<const std::size_t> indices) {
    Queue& queue = app.queue;
    if (queue.run || indices.empty()) return;
    const ToolCheck* tools = app.tools.tool_check ? &*app.tools.tool_check : nullptr;
    std::vector<std::pair<std::size_t, preflight::Verdict>> checked;
    bool all_pass = true;
    for (std::size_t index : indices) {
        // Indices past the end are skipped, so a stale selection does no harm. If nothing is left,
        // the function returns before starting a run.
        if (index >= queue.items.size()) continue;
        const QueueItem& item = queue.items[index];
        preflight::Verdict verdict = preflight::check(item.command, {tools, &item.media});
        all_pass = all_pass && verdict.passed();
        checked.emplace_back(index, std::move(verdict));
    }
    for (auto& [index, verdict] : checked) {
        QueueItem& item = queue.items[index];
        // Progress is reset even if no run follows, because the old figure belongs to an earlier
        // attempt. This includes finished items when they are chosen again.
        item.progress = 0;
        if (verdict.passed()) {
            item.status = QueueStatus::Waiting;
            // Passing items wait without a message when the run can start. If another item failed,
            // they say why they haven't begun.
            item.message = all_pass ? std::string() : std::string(held_back_message);
        } else {
            item.status = QueueStatus::Failed;
            item.message = fmt::format("Not started \u2014 {}", *verdict.problem);
        }
    }
    if (!all_pass || checked.empty()) return;
    std::vector<runner::Job> jobs;
    for (const auto& [index, verdict] : checked) {
        const QueueItem& item = queue.items[index];
        // The queue index goes along with the job to tie it to its item.
        jobs.push_back(runner::Job{item.command, item.passlog, index});
    }
    // The old log is cleared only once a run is certain, so a refused start leaves it readable.
    queue.run_log.clear();
    std::optional<std::string> program;
    if (!app.prefs.ffmpeg_path.empty()) program = app.prefs.ffmpeg_path;
    queue.run = runner::start(std::move(jobs), std::move(program), app.ctx);
}

std::vector<std::size_t> run_queue(const VideoEditorApp& app) {
    std::vector<std::size_t> indices;
    // Failed items are included, so running the queue again retries them.
    for (std::size_t i = 0; i < app.queue.items.size(); ++i)
        if (app.queue.items[i].status != QueueStatus::Done) indices.push_back(i);
    return indices;
}

void reopen_action(VideoEditorApp& app, ReopenAction action) {
    Queue& queue = app.queue;
    switch (action) {
    // Replaces the reopened batch in place: build the new items, find the old ones, carry over
    // matching progress, then swap. Refusing during a run keeps the indices held by running jobs
    // valid. The batch number is kept.
    case ReopenAction::Update: {
        if (queue.run || !queue.reopened) return;
        const std::uint64_t batch = queue.reopened->batch;
        std::vector<QueueItem> fresh = queue_items(app, batch);
        auto& items = queue.items;
        // first equal to items.size() means the batch wasn't found. Otherwise first and end
        // enclose it: with its items at 2 and 3, first is 2 and end is 4.
        std::size_t first = items.size(), end = items.size();
        for (std::size_t i = 0; i < items.size(); ++i) {
            if (items[i].batch != batch) continue;
            if (first == items.size()) first = i;
            end = i + 1;
        }
        if (first == items.size()) {
            // All old items of the batch are gone, so the new ones go to the end.
            for (QueueItem& item : fresh) items.push_back(std::move(item));
        } else {
            std::span<const QueueItem> old(items.data() + first, end - first);
            // The passes of one job travel together: all keep their state or none.
            for (std::size_t start = 0; start < fresh.size();) {
                // Passes of one job are neighbours with the same variant, which marks the group.
                // Keeping a finished first pass beside a changed second one would pair the second
                // with the wrong log.
                std::size_t stop = start + 1;
                while (stop < fresh.size() && fresh[stop].variant == fresh[start].variant) ++stop;
                std::span<const QueueItem> group(fresh.data() + start, stop - start);
                // This must happen before the erase below, as the pointers found lead into the old
                // items.
                if (auto found = carry_progress(group, old)) {
                    for (std::size_t k = 0; k < found->size(); ++k) {
                        fresh[start + k].status = (*found)[k]->status;
                        fresh[start + k].progress = (*found)[k]->progress;
                        fresh[start + k].message = (*found)[k]->message;
                    }
                }
                start = stop;
            }
            items.erase(items.begin() + static_cast<std::ptrdiff_t>(first),
                        items.begin() + static_cast<std::ptrdiff_t>(end));
            items.insert(items.begin() + static_cast<std::ptrdiff_t>(first), std::make_move_iterator(fresh.begin()),
                         std::make_move_iterator(fresh.end()));
        }
        close_reopened(app);
        return;
    }
    case ReopenAction::AddAsNew: {
        queue.notice.reset();
        // The number is taken before the items exist, so it is used up even if none are made.
        const std::uint64_t batch = queue.next_batch++;
        for (QueueItem& item : queue_items(app, batch)) queue.items.push_back(std::move(item));
        close_reopened(app);
        return;
    }
    case ReopenAction::Discard:
        close_reopened(app);
        return;
    }
}

}  // namespace app::ops
