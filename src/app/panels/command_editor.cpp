/*
 * Builds the command section's view from the output jobs and applies its intents to them. view and
 * apply clamp the selected job in the same way, so an edit lands on the job that was shown. While
 * app.outputs.problems is not empty, the verdicts on the jobs are held back from the tabs and the
 * failure line.
 */
#include "app/panels/command_editor.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "app/ops/queue.hpp"
#include "app/ops/regenerate.hpp"
#include "app/ops/reopen.hpp"
#include "app/ui/text.hpp"

namespace app::panels::command_editor {

// The first verdict that did not pass decides, and it must carry a problem text. Verdict index 1
// in a job of two commands reads "pass 2: …".
std::optional<std::string> failure_text(const OutputJob& job) {
    for (std::size_t i = 0; i < job.verdicts.size(); ++i) {
        if (job.verdicts[i].passed()) continue;
        if (job.commands.size() >= 2) return fmt::format("pass {}: {}", i + 1, *job.verdicts[i].problem);
        return *job.verdicts[i].problem;
    }
    return std::nullopt;
}

// A failure outranks a hand edit, so an edited job that fails gets the failed colour.
TabColour tab_colour(const OutputJob& job, bool problems_stand) {
    if (!problems_stand && failure_text(job)) return TabColour::Failed;
    if (job.edited) return TabColour::Edited;
    return TabColour::Theme;
}

std::string copy_text(const OutputJob& job) {
    std::string text;
    for (const std::string& command : job.commands) {
        if (!text.empty()) text += '\n';
        text += one_line(command);
    }
    return text;
}

// The cap is applied last and wins over the minimum: wanted 60, minimum 300 and cap 220 give 220.
float area_height(float wanted, float min_height, float max_h) { return std::min(std::max(wanted, min_height), max_h); }

View view(const VideoEditorApp& app) {
    View v;
    const auto& jobs = app.outputs.jobs;
    if (jobs.empty()) return v;
    v.empty = false;
    // The stored selection may lie past the end of a shorter job list. The early return for no
    // jobs keeps size() - 1 from wrapping round.
    v.selected = std::min(app.outputs.selected_job, jobs.size() - 1);
    const bool problems_stand = !app.outputs.problems.empty();
    if (jobs.size() >= 2)
        for (const OutputJob& job : jobs) {
            Tab tab{ui::one_line(job.name), tab_colour(job, problems_stand), std::nullopt};
            if (tab.colour == TabColour::Failed) tab.failure = failure_text(job);
            v.tabs.push_back(std::move(tab));
        }
    if (app.queue.reopened) v.batch = batch_name(app.queue.items, app.queue.reopened->batch);
    const OutputJob& job = jobs[v.selected];
    v.edited = job.edited;
    if (jobs.size() >= 2) v.file_name = ui::one_line(job.file_name);
    v.commands = job.commands;
    if (!problems_stand) v.failure = failure_text(job);
    v.copy_text = copy_text(job);
    const LayoutFeedback& layout = app.layout;
    if (!job.commands.empty()) {
        // The height left is split evenly: 600 spare less 300 for the preview and 100 for the
        // filmstrip leaves 200, or 100 for each of two commands. A negative share becomes 0.
        const float spare = layout.spare_h - layout.preview_row_h - layout.filmstrip_h.value_or(0.0f);
        v.min_height = std::max(spare / static_cast<float>(job.commands.size()), 0.0f);
    }
    return v;
}

Change apply(VideoEditorApp& app, const Intent& intent) {
    auto& jobs = app.outputs.jobs;
    if (jobs.empty()) return changed::nothing;
    const std::size_t shown = std::min(app.outputs.selected_job, jobs.size() - 1);
    if (const auto* select = std::get_if<Select>(&intent)) {
        if (select->job < jobs.size()) app.outputs.selected_job = select->job;
    } else if (std::holds_alternative<Reset>(intent)) {
        jobs[shown].edited = false;
        return changed::outputs;
    } else if (const auto* edit = std::get_if<Edit>(&intent)) {
        OutputJob& job = jobs[shown];
        // A pass that does not exist or an unchanged text must not mark the job as edited.
        if (edit->pass >= job.commands.size() || job.commands[edit->pass] == edit->text) return changed::nothing;
        job.commands[edit->pass] = edit->text;
        job.edited = true;
        // Checked, not rebuilt: a rebuild would drop what was typed.
        ops::check_jobs(app);
    } else if (const auto* measured = std::get_if<Measured>(&intent)) {
        // Added to what is there, so several measurements sum up; nothing is zeroed here.
        app.layout.editor_growth += measured->growth;
        app.layout.editor_reserve[0] += measured->reserve_strip;
        app.layout.editor_reserve[1] += measured->reserve_preview;
    }
    return changed::nothing;
}

}  // namespace app::panels::command_editor
